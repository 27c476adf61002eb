// The shared state of one looper: its lock, queue and life. It outlives the
// BLooper object, so messengers and the application can reach a looper that
// may be quitting on another thread without touching freed memory. Private
// to the application kit.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <OS.h>
#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;
class BWindow;

namespace vorn {

struct QueuedMessage
{
    std::unique_ptr<BMessage> message;
    // Null: the looper itself.
    BHandler* target = nullptr;
};

struct LooperState
{
    std::mutex mutex;
    // Signalled when a message arrives or a quit is asked for.
    std::condition_variable queueChanged;
    // Signalled when the lock is released or the looper is gone.
    std::condition_variable lockReleased;
    // Signalled when the loop has started or finished.
    std::condition_variable lifeChanged;

    // The recursive lock.
    std::thread::id owner;
    thread_id ownerThread = -1;
    int32 lockCount = 0;

    std::deque<QueuedMessage> queue;
    // Handlers added to the looper, the looper itself first.
    std::vector<BHandler*> handlers;

    // Null once the looper is being deleted.
    BLooper* looper = nullptr;
    BWindow* window = nullptr;
    bool isApplication = false;

    bool started = false;
    bool running = false;
    bool finished = false;
    std::thread::id loopThread;
    thread_id thread = -1;
    bool quitRequested = false;
    // The loop holds a message or runs its empty-queue hook.
    bool active = false;
    bool dispatching = false;
    BMessage* current = nullptr;
    bool currentDetached = false;
};

// Locks a looper through its state; B_BAD_VALUE once the looper is gone.
// A negative timeout waits for as long as it takes.
status_t LockState(LooperState& state, bigtime_t timeout);
void UnlockState(LooperState& state);
// Queues a message for the target (null: the looper itself).
status_t PostToState(LooperState& state, std::unique_ptr<BMessage> message, BHandler* target);

// The process-wide list of loopers, in the order they were created.
void RegisterLooper(const std::shared_ptr<LooperState>& state);
void UnregisterLooper(const LooperState* state);
std::vector<std::shared_ptr<LooperState>> RegisteredLoopers();
// Wakes whoever waits for the loopers to become idle.
void NotifyIdleChanged();

thread_id CurrentThreadId();

// Brings the main window to the front, for BApplication::ActivateMainWindow.
// The interface kit installs it with its first window: this kit knows no
// windows, and without one there is nothing to bring to the front.
void SetMainWindowActivation(void (*activate)());

} // namespace vorn
