// A looper: a thread of its own that takes messages from a queue and hands
// each to its target handler, with the looper locked.
//
// Rules every looper keeps:
// - PostMessage is safe from any thread and never waits for the message to
//   be handled; messages posted from one thread are handled in the order
//   posted. The queue has no limit, so two loopers posting to each other
//   never block.
// - One message at a time: while a handler runs (even for a long time, for
//   instance while a program it started runs), the looper handles nothing
//   else.
// - The lock is recursive. The looper's thread holds it while it handles a
//   message and while QueueEmptied runs; another thread that holds it keeps
//   the looper from handling anything.
// - Standard output is flushed whenever a looper's queue runs empty.
//
// Life: a looper is created with new, started with Run() and ended with
// Quit(); a looper that was started deletes itself when it quits. A looper
// that never ran may be deleted directly.
//
// A window (BWindow : public BLooper) builds on these hooks:
// - its constructor passes its title as the looper's name and calls
//   JoinWindowList(this), so the application lists it (CountWindows,
//   WindowAt) and asks it on quit;
// - its Show() calls Run() the first time (Thread() < 0 until then);
// - it overrides DispatchMessage to route input to its views and calls
//   BLooper::DispatchMessage for everything else (which answers
//   B_QUIT_REQUESTED with QuitRequested() and Quit());
// - it overrides QuitRequested (the default accepts) and may override Quit
//   to close its screen window before calling BLooper::Quit();
// - it overrides QueueEmptied to draw what became dirty and present it.
#pragma once

#include <memory>

#include <OS.h>
#include <SupportDefs.h>

#include <Handler.h>

class BMessage;
class BWindow;

namespace vorn {
struct LooperState;
}

class BLooper : public BHandler
{
public:
    explicit BLooper(const char* name = nullptr);
    ~BLooper() override;

    // Starts the looper's thread and returns its id. A second call fails
    // with B_BAD_VALUE.
    virtual thread_id Run();
    // Ends the looper. Called from its own thread (inside a handler), the
    // looper stops after the handler returns and deletes itself. Called
    // from another thread, it stops the looper (releasing any lock the
    // caller holds on it), waits until it has gone and returns; the object
    // is deleted then. A looper that never ran is deleted at once.
    virtual void Quit();
    // Asked on B_QUIT_REQUESTED; true lets the looper quit. Default: true.
    virtual bool QuitRequested();

    // Hands one message to its target. The default answers
    // B_QUIT_REQUESTED aimed at the looper itself with QuitRequested() and,
    // when that agrees, Quit(); everything else goes to the target's
    // MessageReceived.
    virtual void DispatchMessage(BMessage* message, BHandler* target);

    // Posts a copy of a message, or a new message with that code. A null
    // handler means the looper itself; a handler of another looper gives
    // B_MISMATCHED_VALUES. Replies to the message go to replyTo.
    status_t PostMessage(uint32 command);
    status_t PostMessage(BMessage* message, BHandler* handler = nullptr,
                         BHandler* replyTo = nullptr);

    // The message being handled, valid during the handler; null otherwise.
    BMessage* CurrentMessage() const;
    // Takes the current message over; the caller deletes it.
    BMessage* DetachCurrentMessage();

    bool Lock();
    // B_OK, B_TIMED_OUT, or B_BAD_VALUE when the looper is quitting.
    status_t LockWithTimeout(bigtime_t timeout);
    void Unlock();
    // Whether the calling thread holds the lock.
    bool IsLocked() const;
    thread_id LockingThread() const;
    int32 CountLocks() const;

    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const;
    BHandler* HandlerAt(int32 index) const;

    // The id of the looper's thread, or -1 before Run().
    thread_id Thread() const;
    // Whether the looper's thread is inside a handler right now.
    bool IsHandlingMessage() const;
    // Messages waiting in the queue.
    int32 CountQueuedMessages() const;

protected:
    // Runs on the looper's thread, with the looper locked, each time the
    // queue has run empty. Messages it posts are handled next.
    virtual void QueueEmptied();
    // A window calls this from its constructor.
    void JoinWindowList(BWindow* window);
    // Runs the message loop on the calling thread until Quit; used by
    // BApplication::Run. Returns without deleting the looper.
    void RunLoopHere();

private:
    friend class BApplication;
    friend class BMessenger;

    // The loop of the looper's thread; true when it ended by Quit.
    void Loop(bool deleteWhenDone);
    void TakeThread();

    std::shared_ptr<vorn::LooperState> state;
};

namespace vorn {

// Whether every running looper is idle: its queue is empty and it is inside
// no handler and no QueueEmptied. An application whose Run has not started
// counts as busy; a looper that was never run does not count.
bool AllLoopersIdle();
// Waits until AllLoopersIdle() holds, at most timeout microseconds; B_OK or
// B_TIMED_OUT.
status_t WaitForLoopersIdle(bigtime_t timeout);

// A thread that holds standard output's lock to write a long log in the
// background says so while it does, and flushes the stream before it lets
// go: a looper whose queue runs empty then leaves the flush to it instead
// of waiting for the lock.
void SetBackgroundLogWriter(bool writing);

// Hears that the loopers may have become idle: a queue emptied, a handler
// ended or a looper went. It is called on the looper's thread, so it must be
// cheap and must not block or take a looper's lock. One observer at a time
// (the screen's automation installs it); null removes it.
typedef void (*IdleObserver)();
void SetIdleObserver(IdleObserver observer);

} // namespace vorn
