// Loopers: the message loop, the recursive lock and the registry of loopers.
#include <Looper.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

#include <LooperState.h>
#include <Message.h>
#include <Messenger.h>

namespace vorn {

namespace {

// Runs loopers: each loop takes messages from a queue and dispatches them one by one under a
// recursive lock. Queue, lock, flags and handler list sit in a LooperState held by shared pointer,
// so the loop and waiting threads can use it after the BLooper is deleted. Its mutex guards the
// fields for moments, while the looper lock (owner and lockCount) is held across a whole handler.
// Posting wakes the loop; a loop with nothing to do marks itself inactive and notifies the
// registry, where threads wait for all loopers to be idle.
struct Registry
{
    std::mutex mutex;
    std::condition_variable idleChanged;
    std::vector<std::shared_ptr<LooperState>> loopers;
};

// Never destroyed, so looper threads still running at exit find it intact.
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

// Counts every change that can make an idle looper busy: a message put in a
// queue, a loop that starts. A look at the loopers one after another is a
// true picture only when no such change came during it: a message sent by
// the last looper looked at, to one already seen idle, would be missed.
std::atomic<uint64> wakeUps{0};

std::atomic<IdleObserver> idleObserver{nullptr};

// Whether a background writer holds standard output (SetBackgroundLogWriter).
std::atomic<bool> backgroundLogWriter{false};

void TellIdleObserver()
{
    if (IdleObserver observer = idleObserver.load())
        observer();
}

bool IsIdle(LooperState& state)
{
    std::lock_guard guard(state.mutex);
    if (!state.looper || state.finished)
        return true;
    if (state.isApplication && !state.running)
        return false;
    // Messages queued for a looper that was not run do not make it busy, as no loop takes them
    // yet.
    if (!state.running)
        return true;
    // An empty queue is not enough: the loop takes a message out before handling it, and only
    // active shows that the handler still runs.
    return state.queue.empty() && !state.active;
}

// Every registered looper idle at one moment: the look is taken again when a
// looper woke during it.
bool EveryLooperIdle(const std::vector<std::shared_ptr<LooperState>>& loopers)
{
    for (;;) {
        // Say this reads 7, A is seen idle, then B posts to A and goes idle itself. Both looked
        // idle, but the counter is now 8, so the look is repeated and finds A busy.
        uint64 before = wakeUps.load();
        if (!std::all_of(loopers.begin(), loopers.end(),
                         [](const auto& state) { return IsIdle(*state); }))
            return false;
        if (wakeUps.load() == before)
            return true;
    }
}

} // namespace

thread_id CurrentThreadId()
{
    return thread_id(syscall(SYS_gettid));
}

// A negative timeout waits without limit and 0 only tries. The owner gets in again without
// waiting, as it would otherwise wait for itself.
status_t LockState(LooperState& state, bigtime_t timeout)
{
    std::unique_lock guard(state.mutex);
    std::thread::id self = std::this_thread::get_id();
    if (state.lockCount > 0 && state.owner == self) {
        state.lockCount++;
        return B_OK;
    }
    // A looper's destruction also ends the wait, so that waiters leave with B_BAD_VALUE instead of
    // sleeping on.
    auto free = [&] { return state.lockCount == 0 || !state.looper; };
    if (timeout < 0) {
        state.lockReleased.wait(guard, free);
    } else if (!state.lockReleased.wait_for(guard, std::chrono::microseconds(timeout), free)) {
        return B_TIMED_OUT;
    }
    if (!state.looper)
        return B_BAD_VALUE;
    state.owner = self;
    state.ownerThread = CurrentThreadId();
    state.lockCount = 1;
    return B_OK;
}

void UnlockState(LooperState& state)
{
    std::lock_guard guard(state.mutex);
    // An unlock by a thread that is not the owner is ignored. Locks nest, so two calls to Lock
    // need two to Unlock before others get in.
    if (state.lockCount == 0 || state.owner != std::this_thread::get_id())
        return;
    if (--state.lockCount == 0) {
        state.owner = std::thread::id();
        state.ownerThread = -1;
        state.lockReleased.notify_all();
    }
}

status_t PostToState(LooperState& state, std::unique_ptr<BMessage> message, BHandler* target)
{
    {
        std::lock_guard guard(state.mutex);
        if (!state.looper || state.finished)
            return B_BAD_VALUE;
        // Counted under the mutex that IsIdle takes, so no look falls between the count and the
        // push.
        wakeUps++;
        state.queue.push_back(QueuedMessage{std::move(message), target});
        state.queueChanged.notify_all();
    }
    return B_OK;
}

void RegisterLooper(const std::shared_ptr<LooperState>& state)
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.mutex);
    registry.loopers.push_back(state);
}

void UnregisterLooper(const LooperState* state)
{
    Registry& registry = TheRegistry();
    {
        std::lock_guard guard(registry.mutex);
        std::erase_if(registry.loopers, [&](const auto& entry) { return entry.get() == state; });
    }
    registry.idleChanged.notify_all();
    TellIdleObserver();
}

std::vector<std::shared_ptr<LooperState>> RegisteredLoopers()
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.mutex);
    // A copy, so the caller can walk it without the registry's mutex; the shared pointers keep
    // each state alive meanwhile.
    return registry.loopers;
}

void NotifyIdleChanged()
{
    Registry& registry = TheRegistry();
    {
        // Taking the mutex orders this wake-up after a waiter's last check.
        std::lock_guard guard(registry.mutex);
        registry.idleChanged.notify_all();
    }
    TellIdleObserver();
}

void SetIdleObserver(IdleObserver observer)
{
    idleObserver.store(observer);
}

void SetBackgroundLogWriter(bool writing)
{
    backgroundLogWriter.store(writing);
}

bool AllLoopersIdle()
{
    return EveryLooperIdle(RegisteredLoopers());
}

status_t WaitForLoopersIdle(bigtime_t timeout)
{
    Registry& registry = TheRegistry();
    std::unique_lock guard(registry.mutex);
    // Runs with the registry's mutex held and takes each looper's mutex inside it. Code holding a
    // looper's mutex must therefore not call NotifyIdleChanged, which locks in the opposite order
    // and could deadlock.
    auto idle = [&] { return EveryLooperIdle(registry.loopers); };
    if (registry.idleChanged.wait_for(
            guard, std::chrono::microseconds(std::max<bigtime_t>(0, timeout)), idle))
        return B_OK;
    return B_TIMED_OUT;
}

} // namespace vorn

using vorn::LooperState;

BLooper::BLooper(const char* name) : BHandler(name), state(std::make_shared<LooperState>())
{
    // The looper is its own first handler, so it passes the loop's check that a target is still in
    // the list.
    state->looper = this;
    state->handlers.push_back(this);
    BHandler::looper = this;
    vorn::RegisterLooper(state);
}

BLooper::~BLooper()
{
    std::shared_ptr<LooperState> keep = state;
    // Declared outside the block so that the messages are destroyed after the mutex is released.
    std::deque<vorn::QueuedMessage> dropped;
    std::vector<BHandler*> handlers;
    {
        std::lock_guard guard(keep->mutex);
        keep->looper = nullptr;
        dropped.swap(keep->queue);
        handlers.swap(keep->handlers);
        keep->lockReleased.notify_all();
    }
    // Handlers are detached, not deleted. The list includes this looper, so ~BHandler finds no
    // looper to leave.
    for (BHandler* handler : handlers)
        handler->looper = nullptr;
    vorn::UnregisterLooper(keep.get());
}

thread_id BLooper::Run()
{
    // The new thread may quit and delete this object before Run returns; from here on only the
    // state is used.
    std::shared_ptr<LooperState> keep = state;
    {
        std::lock_guard guard(keep->mutex);
        if (keep->started)
            return B_BAD_VALUE;
        // Set before the thread exists, so a second Run fails at once and Quit knows there is a
        // loop to wait for.
        keep->started = true;
    }
    std::thread thread([this] {
        TakeThread();
        Loop(true);
    });
    thread.detach();
    std::unique_lock guard(keep->mutex);
    // A loop that ends quickly may have cleared running before this thread looks, so finished
    // counts as well.
    keep->lifeChanged.wait(guard, [&] { return keep->running || keep->finished; });
    return keep->thread;
}

// Marks the calling thread as the loop's. RunLoopHere does not do this, so it has to happen first
// for Quit to recognise its own thread. The looper counts as busy until the loop first finds
// nothing to do.
void BLooper::TakeThread()
{
    {
        std::lock_guard guard(state->mutex);
        state->started = true;
        vorn::wakeUps++;
        state->running = true;
        state->active = true;
        state->loopThread = std::this_thread::get_id();
        state->thread = vorn::CurrentThreadId();
        state->lifeChanged.notify_all();
    }
    vorn::NotifyIdleChanged();
}

void BLooper::RunLoopHere()
{
    Loop(false);
}

void BLooper::Loop(bool deleteWhenDone)
{
    std::shared_ptr<LooperState> keep = state;
    for (;;) {
        {
            std::unique_lock guard(keep->mutex);
            if (keep->queue.empty() && !keep->quitRequested) {
                guard.unlock();
                if (!vorn::backgroundLogWriter.load())
                    fflush(stdout);
                if (Lock()) {
                    QueueEmptied();
                    Unlock();
                }
                guard.lock();
                if (keep->queue.empty() && !keep->quitRequested) {
                    keep->active = false;
                    guard.unlock();
                    vorn::NotifyIdleChanged();
                    guard.lock();
                    keep->queueChanged.wait(
                        guard, [&] { return !keep->queue.empty() || keep->quitRequested; });
                }
                keep->active = true;
            }
        }

        // Only this thread deletes the looper, so the lock cannot fail here.
        Lock();
        vorn::QueuedMessage entry;
        BHandler* target = nullptr;
        {
            std::lock_guard guard(keep->mutex);
            if (keep->quitRequested)
                break;
            entry = std::move(keep->queue.front());
            keep->queue.pop_front();
            target = entry.target ? entry.target : this;
            // A handler removed since the message was posted gets nothing.
            if (std::find(keep->handlers.begin(), keep->handlers.end(), target) ==
                keep->handlers.end())
                target = nullptr;
            keep->dispatching = true;
            keep->current = entry.message.get();
            keep->currentDetached = false;
        }
        if (target)
            DispatchMessage(entry.message.get(), target);
        bool quit;
        {
            std::lock_guard guard(keep->mutex);
            keep->dispatching = false;
            keep->current = nullptr;
            if (keep->currentDetached)
                (void)entry.message.release();
            quit = keep->quitRequested;
        }
        entry.message.reset();
        if (quit)
            break;
        Unlock();
    }

    // Here the loop holds the lock, so nobody else sees the looper half gone.
    // The destructors log too: flush after them, so no reader of the log
    // waits for a line already written.
    if (deleteWhenDone)
        delete this;
    fflush(stdout);
    {
        std::lock_guard guard(keep->mutex);
        keep->running = false;
        keep->active = false;
        if (deleteWhenDone) {
            keep->finished = true;
        } else {
            keep->quitRequested = false;
            keep->started = false;
        }
        keep->lockCount = 0;
        keep->owner = std::thread::id();
        keep->ownerThread = -1;
        keep->lockReleased.notify_all();
        keep->lifeChanged.notify_all();
    }
    vorn::NotifyIdleChanged();
}

void BLooper::Quit()
{
    std::shared_ptr<LooperState> keep = state;
    bool started;
    {
        std::lock_guard guard(keep->mutex);
        if (keep->running && keep->loopThread == std::this_thread::get_id()) {
            // The current handler still uses the looper, so only the flag is set; the loop ends
            // after the handler returns.
            keep->quitRequested = true;
            return;
        }
        started = keep->started;
    }
    if (!started) {
        // Never ran: delete at once, under the lock so that nobody else
        // holds the looper meanwhile.
        vorn::LockState(*keep, -1);
        delete this;
        fflush(stdout);
        std::lock_guard guard(keep->mutex);
        keep->finished = true;
        keep->lockCount = 0;
        keep->owner = std::thread::id();
        keep->lockReleased.notify_all();
        return;
    }

    std::unique_lock guard(keep->mutex);
    keep->quitRequested = true;
    keep->queueChanged.notify_all();
    // The loop needs the lock to end; give back whatever this thread holds.
    if (keep->lockCount > 0 && keep->owner == std::this_thread::get_id()) {
        // Drops all nested locks at once, for example from 3 to 0. Otherwise the loop would wait
        // for the lock while this thread waits for the loop.
        keep->lockCount = 0;
        keep->owner = std::thread::id();
        keep->ownerThread = -1;
        keep->lockReleased.notify_all();
    }
    keep->lifeChanged.wait(guard, [&] { return keep->finished; });
}

bool BLooper::QuitRequested()
{
    return true;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* target)
{
    // The same code aimed at another handler is an ordinary message and goes to its
    // MessageReceived.
    if (message->what == B_QUIT_REQUESTED && target == this) {
        if (QuitRequested())
            Quit();
        return;
    }
    target->MessageReceived(message);
}

status_t BLooper::PostMessage(uint32 command)
{
    BMessage message(command);
    return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
    if (!message)
        return B_BAD_VALUE;
    if (handler && handler != this && handler->Looper() != this)
        return B_MISMATCHED_VALUES;
    // The queue owns this copy, so the caller keeps its message and may destroy it right after
    // posting.
    auto copy = std::make_unique<BMessage>(*message);
    if (replyTo)
        copy->SetReturnAddress(BMessenger(replyTo));
    // The looper itself is stored as null, which the loop turns back into this.
    return vorn::PostToState(*state, std::move(copy), handler == this ? nullptr : handler);
}

BMessage* BLooper::CurrentMessage() const
{
    std::lock_guard guard(state->mutex);
    return state->currentDetached ? nullptr : state->current;
}

BMessage* BLooper::DetachCurrentMessage()
{
    std::lock_guard guard(state->mutex);
    // Works on the loop's thread during a handler, and once per message: a second call gets null.
    if (!state->current || state->currentDetached ||
        state->loopThread != std::this_thread::get_id())
        return nullptr;
    state->currentDetached = true;
    return state->current;
}

bool BLooper::Lock()
{
    return vorn::LockState(*state, -1) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
    // Clamped because LockState takes a negative timeout as waiting without limit.
    return vorn::LockState(*state, std::max<bigtime_t>(0, timeout));
}

void BLooper::Unlock()
{
    vorn::UnlockState(*state);
}

bool BLooper::IsLocked() const
{
    std::lock_guard guard(state->mutex);
    return state->lockCount > 0 && state->owner == std::this_thread::get_id();
}

thread_id BLooper::LockingThread() const
{
    std::lock_guard guard(state->mutex);
    return state->ownerThread;
}

int32 BLooper::CountLocks() const
{
    std::lock_guard guard(state->mutex);
    return state->lockCount;
}

void BLooper::AddHandler(BHandler* handler)
{
    // A handler that already has a looper is left there; it must be removed before it can join
    // another.
    if (!handler || handler->looper)
        return;
    std::lock_guard guard(state->mutex);
    state->handlers.push_back(handler);
    handler->looper = this;
}

bool BLooper::RemoveHandler(BHandler* handler)
{
    if (!handler || handler == this || handler->looper != this)
        return false;
    std::lock_guard guard(state->mutex);
    // Messages already queued for the handler stay in the queue; the loop drops them when it no
    // longer finds their target.
    std::erase(state->handlers, handler);
    handler->looper = nullptr;
    return true;
}

int32 BLooper::CountHandlers() const
{
    std::lock_guard guard(state->mutex);
    // Includes the looper itself, so a new looper gives 1.
    return int32(state->handlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const
{
    std::lock_guard guard(state->mutex);
    if (index < 0 || size_t(index) >= state->handlers.size())
        return nullptr;
    return state->handlers[size_t(index)];
}

thread_id BLooper::Thread() const
{
    std::lock_guard guard(state->mutex);
    // Also -1 again once the loop has ended.
    return state->running ? state->thread : -1;
}

bool BLooper::IsHandlingMessage() const
{
    std::lock_guard guard(state->mutex);
    return state->dispatching;
}

int32 BLooper::CountQueuedMessages() const
{
    std::lock_guard guard(state->mutex);
    // The message being handled is already out: with three posted and the first in its handler,
    // this gives 2.
    return int32(state->queue.size());
}

void BLooper::QueueEmptied() {}

void BLooper::JoinWindowList(BWindow* window)
{
    std::lock_guard guard(state->mutex);
    state->window = window;
}
