// Loopers and the application: order of handling, one message at a time,
// the recursive lock, quitting, and the idle observation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <Application.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

namespace {

// Reached only when something hangs; a passing wait returns as soon as its condition holds.
constexpr auto kBound = std::chrono::seconds(10);
// The same ten seconds in microseconds, the unit WaitForLoopersIdle is given.
constexpr bigtime_t kBoundMicros = 10 * 1000000;

const uint32 kRecord = FourCC('r', 'e', 'c', 'd');
const uint32 kBlock = FourCC('b', 'l', 'c', 'k');
const uint32 kPing = FourCC('p', 'i', 'n', 'g');
// Its meaning depends on the receiver: SelfQuitter just quits, while TestApp notes its window
// count first.
const uint32 kCheck = FourCC('c', 'h', 'e', 'k');

// A gate the test opens; waiting on it is bounded so a hang fails.
class Gate
{
public:
    // The gate never closes again, so a Wait that comes after Open returns at once and the two may
    // happen in either order.
    void Open()
    {
        std::lock_guard guard(mutex);
        open = true;
        changed.notify_all();
    }
    bool Wait()
    {
        std::unique_lock guard(mutex);
        // The predicate covers both a spurious wakeup and a gate opened before the wait began. The
        // result is false if the time runs out first.
        return changed.wait_for(guard, kBound, [&] { return open; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
};

// Records the "sender" and "index" of every kRecord message; kBlock waits
// on a gate.
class Recorder : public BLooper
{
public:
    // The counter is optional and must outlive the looper. It lets a test see the deletion that
    // Quit brings about without touching the dead object.
    explicit Recorder(std::atomic<int>* destroyed = nullptr) : destroyed(destroyed) {}
    ~Recorder() override
    {
        if (destroyed)
            (*destroyed)++;
    }

    // Runs on the looper's thread. For kBlock it opens entered first, telling the test that the
    // handler is inside, and then keeps the looper busy until the test opens gate.
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kBlock) {
            entered.Open();
            gate.Wait();
            return;
        }
        if (message->what != kRecord)
            return;
        // The looper's own lock is held for as long as a message is being handled.
        EXPECT_TRUE(IsLocked());
        EXPECT_EQ(CurrentMessage(), message);
        // This mutex is separate from the looper's lock, so a test can read seen even while the
        // looper is busy. A missing field is recorded as -1, which no test posts.
        std::lock_guard guard(mutex);
        seen.emplace_back(message->GetInt32("sender", -1), message->GetInt32("index", -1));
        changed.notify_all();
    }

    // Returns true as soon as at least count messages are recorded. It is woken from inside the
    // handler, so the looper may still be finishing that message.
    bool WaitForCount(size_t count)
    {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, kBound, [&] { return seen.size() >= count; });
    }
    std::vector<std::pair<int32, int32>> Seen()
    {
        // The caller gets a copy, taken under the mutex, and can walk through it while more
        // messages arrive.
        std::lock_guard guard(mutex);
        return seen;
    }

    Gate entered;
    Gate gate;

private:
    std::atomic<int>* destroyed;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int32, int32>> seen;
};

void Post(BLooper* looper, int32 sender, int32 index)
{
    BMessage message(kRecord);
    message.AddInt32("sender", sender);
    message.AddInt32("index", index);
    // A failed ASSERT returns from Post only; the calling test carries on, with the failure
    // recorded.
    ASSERT_EQ(looper->PostMessage(&message), B_OK);
}

// No Unlock follows, because Quit deletes the looper. The pointer must not be used afterwards.
void QuitFromOutside(BLooper* looper)
{
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

TEST(LooperTest, MessagesFromEachThreadAreHandledInTheOrderPosted)
{
    auto* looper = new Recorder;
    // Some messages wait in the queue before the thread starts.
    for (int32 i = 0; i < 10; i++)
        Post(looper, 0, i);
    // A successful Run returns the positive id of the new thread; a second call is refused.
    ASSERT_GT(looper->Run(), 0);
    EXPECT_EQ(looper->Run(), B_BAD_VALUE);

    constexpr int32 kThreads = 4;
    constexpr int32 kEach = 500;
    std::vector<std::thread> senders;
    for (int32 sender = 1; sender <= kThreads; sender++) {
        // Captured by value, so each thread keeps its own sender number while the loop moves on.
        senders.emplace_back([=] {
            for (int32 i = 0; i < kEach; i++)
                Post(looper, sender, i);
        });
    }
    for (auto& sender : senders)
        sender.join();
    // 10 posted before Run plus 4 times 500 makes 2010 messages.
    ASSERT_TRUE(looper->WaitForCount(10 + kThreads * kEach));

    // next holds the index due from each sender. Order between senders is free: (1,0), (2,0),
    // (1,1) passes and leaves next[1] at 2 and next[2] at 1. A lost, repeated or swapped message
    // breaks the match for its sender.
    std::vector<int32> next(kThreads + 1, 0);
    for (auto [sender, index] : looper->Seen()) {
        ASSERT_GE(sender, 0);
        ASSERT_LE(sender, kThreads);
        EXPECT_EQ(index, next[size_t(sender)]) << "sender " << sender;
        next[size_t(sender)] = index + 1;
    }
    EXPECT_EQ(next[0], 10);
    for (int32 sender = 1; sender <= kThreads; sender++)
        EXPECT_EQ(next[size_t(sender)], kEach);
    QuitFromOutside(looper);
}

TEST(LooperTest, ABusyLooperHandlesNothingElseAndCannotBeLocked)
{
    auto* looper = new Recorder;
    looper->Run();
    looper->PostMessage(kBlock);
    // Only once the handler is known to be inside is the next message sure to stay in the queue
    // behind it.
    ASSERT_TRUE(looper->entered.Wait());
    Post(looper, 0, 0);

    EXPECT_TRUE(looper->IsHandlingMessage());
    // The message being handled has already left the queue, so only the posted record counts.
    EXPECT_EQ(looper->CountQueuedMessages(), 1);
    // The timeout is in microseconds: 20000 is 20 ms.
    EXPECT_EQ(looper->LockWithTimeout(20000), B_TIMED_OUT);
    EXPECT_FALSE(looper->IsLocked());
    EXPECT_EQ(vorn::WaitForLoopersIdle(20000), B_TIMED_OUT);
    EXPECT_TRUE(looper->Seen().empty());

    looper->gate.Open();
    ASSERT_TRUE(looper->WaitForCount(1));
    // WaitForCount can return before the handler does, so this wait is needed before checking that
    // no message is being handled.
    EXPECT_EQ(vorn::WaitForLoopersIdle(kBoundMicros), B_OK);
    EXPECT_TRUE(vorn::AllLoopersIdle());
    EXPECT_FALSE(looper->IsHandlingMessage());
    QuitFromOutside(looper);
}

std::atomic<int> idleReports{0};

void CountIdleReport()
{
    idleReports++;
}

TEST(LooperTest, TheIdleObserverHearsALooperThatMayHaveGoneIdleAndNotOneThatIsBusy)
{
    auto* looper = new Recorder;
    vorn::SetIdleObserver(CountIdleReport);
    looper->Run();
    looper->PostMessage(kBlock);
    ASSERT_TRUE(looper->entered.Wait());
    // The observer is told on the looper's thread, which is in the handler
    // now: messages that wait behind it report nothing.
    int before = idleReports.load();
    for (int32 i = 0; i < 5; i++)
        Post(looper, 0, i);
    EXPECT_EQ(idleReports.load(), before);

    looper->gate.Open();
    ASSERT_TRUE(looper->WaitForCount(5));
    EXPECT_EQ(vorn::WaitForLoopersIdle(kBoundMicros), B_OK);
    auto deadline = std::chrono::steady_clock::now() + kBound;
    while (idleReports.load() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(idleReports.load(), before) << "the looper going idle was not reported";
    vorn::SetIdleObserver(nullptr);
    QuitFromOutside(looper);
}

TEST(LooperTest, TheLockIsRecursiveAndHoldingItStopsTheLooper)
{
    auto* looper = new Recorder;
    looper->Run();
    ASSERT_TRUE(looper->Lock());
    // A timeout of 0 is enough, as the thread already owns the lock and has nothing to wait for.
    ASSERT_EQ(looper->LockWithTimeout(0), B_OK);
    EXPECT_EQ(looper->CountLocks(), 2);
    EXPECT_TRUE(looper->IsLocked());
    Post(looper, 0, 0);

    std::atomic<status_t> other{B_ERROR};
    std::thread([&] {
        other = looper->LockWithTimeout(20000);
        // IsLocked answers for the calling thread: false here although the test's thread holds the
        // lock at this moment.
        EXPECT_FALSE(looper->IsLocked());
    }).join();
    EXPECT_EQ(other.load(), B_TIMED_OUT);
    EXPECT_TRUE(looper->Seen().empty());

    // Takes the count from 2 to 1, so the lock is still held; the second Unlock frees it and lets
    // the queued message through.
    looper->Unlock();
    EXPECT_TRUE(looper->IsLocked());
    looper->Unlock();
    EXPECT_FALSE(looper->IsLocked());
    ASSERT_TRUE(looper->WaitForCount(1));
    QuitFromOutside(looper);
}

// Two loopers that answer each other until a count is reached.
class Ponger : public BLooper
{
public:
    void MessageReceived(BMessage* message) override
    {
        if (message->what != kPing)
            return;
        int32 count = message->GetInt32("count", 0);
        // Ends the exchange; without a limit the loopers would never become idle.
        if (count >= 2000) {
            done.Open();
            return;
        }
        BMessage reply(kPing);
        reply.AddInt32("count", count + 1);
        // Sent from inside the handler, with this looper's lock held. If sending had to wait for
        // the partner's lock, two loopers doing so at once would block each other.
        EXPECT_EQ(BMessenger(partner).SendMessage(&reply), B_OK);
    }
    BLooper* partner = nullptr;
    Gate done;
};

TEST(LooperTest, TwoLoopersPostingToEachOtherNeverDeadlock)
{
    auto* a = new Ponger;
    auto* b = new Ponger;
    // Set before either thread starts, since the handlers read partner without further protection.
    a->partner = b;
    b->partner = a;
    a->Run();
    b->Run();
    // Both start at once, so each is posting while the other does.
    BMessage start(kPing);
    start.AddInt32("count", 0);
    // Two chains run at once. In the one begun here, a handles the even counts and b the odd, so
    // 2000 arrives at a and opens its gate; the other chain ends at b in the same way.
    a->PostMessage(&start);
    b->PostMessage(&start);
    EXPECT_TRUE(a->done.Wait());
    EXPECT_TRUE(b->done.Wait());
    // Lets both final handlers return before either looper is deleted.
    EXPECT_EQ(vorn::WaitForLoopersIdle(kBoundMicros), B_OK);
    QuitFromOutside(a);
    QuitFromOutside(b);
}

TEST(LooperTest, QuitFromOutsideWaitsForTheBusyHandler)
{
    std::atomic<int> destroyed{0};
    auto* looper = new Recorder(&destroyed);
    looper->Run();
    // Made while the looper is alive; after the quit, the test asks the messenger instead of the
    // dead pointer.
    BMessenger messenger(looper);
    looper->PostMessage(kBlock);
    ASSERT_TRUE(looper->entered.Wait());
    Post(looper, 0, 0);

    std::thread opener([&] {
        // Most often the quit is already waiting when the gate opens; the
        // outcome is the same either way.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        looper->gate.Open();
    });
    looper->Quit();
    opener.join();
    // Quit has returned, so the blocked handler must have finished and the looper been deleted.
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage(kRecord), B_BAD_VALUE);
    EXPECT_FALSE(messenger.LockTarget());
}

// Quits itself from its own handler.
class SelfQuitter : public BLooper
{
public:
    explicit SelfQuitter(std::atomic<int>* destroyed) : destroyed(destroyed) {}
    ~SelfQuitter() override { (*destroyed)++; }
    // Quit deletes this object from within its own handler, so nothing here may touch a member
    // after it.
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kCheck)
            Quit();
    }
    std::atomic<int>* destroyed;
};

TEST(LooperTest, AQuitRequestOrAQuitFromInsideEndsTheLooper)
{
    std::atomic<int> destroyed{0};
    auto* first = new SelfQuitter(&destroyed);
    auto* second = new SelfQuitter(&destroyed);
    BMessenger toFirst(first);
    BMessenger toSecond(second);
    first->Run();
    second->Run();
    first->PostMessage(B_QUIT_REQUESTED);
    second->PostMessage(kCheck);
    // Idle also has to mean that the loopers told to quit have finished: both destructors are
    // expected to have run by the next line.
    ASSERT_EQ(vorn::WaitForLoopersIdle(kBoundMicros), B_OK);
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_FALSE(toFirst.IsValid());
    EXPECT_FALSE(toSecond.IsValid());

    // A looper that never ran is deleted by Quit at once.
    auto* idle = new SelfQuitter(&destroyed);
    idle->Quit();
    EXPECT_EQ(destroyed.load(), 3);
}

TEST(LooperTest, HandlersOfAnotherLooperAreRefused)
{
    auto* looper = new Recorder;
    auto* other = new Recorder;
    // The handler is on the stack and other does not own it, so it is removed before other is
    // deleted.
    BHandler handler("handler");
    other->AddHandler(&handler);
    BMessage message(kRecord);
    EXPECT_EQ(looper->PostMessage(&message, &handler), B_MISMATCHED_VALUES);
    EXPECT_EQ(other->PostMessage(&message, &handler), B_OK);
    EXPECT_EQ(handler.Looper(), other);
    // A looper is a handler too and counts itself: other plus the added handler makes 2.
    EXPECT_EQ(other->CountHandlers(), 2);
    EXPECT_TRUE(other->RemoveHandler(&handler));
    EXPECT_EQ(handler.Looper(), nullptr);
    looper->Quit();
    other->Quit();
}

TEST(LooperTest, StandardOutputIsFlushedWhenTheQueueRunsEmpty)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Empties the buffer first, so text printed earlier goes to the real output and not into the
    // pipe.
    fflush(stdout);
    int saved = dup(1);
    dup2(pipeFds[1], 1);

    class Printer : public BLooper
    {
    public:
        void MessageReceived(BMessage*) override { printf("handled"); }
    };
    auto* looper = new Printer;
    looper->Run();
    looper->PostMessage(kRecord);

    struct pollfd ready = {pipeFds[0], POLLIN, 0};
    // Waits at most 10000 ms. The read below happens only if data is ready, because on an empty
    // pipe it would block.
    int got = poll(&ready, 1, 10000);
    char text[16] = {};
    ssize_t length = got == 1 ? read(pipeFds[0], text, sizeof text - 1) : 0;

    QuitFromOutside(looper);
    // Anything still buffered goes into the pipe before the real output is put back.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(pipeFds[0]);
    close(pipeFds[1]);
    // Checked only after output is restored; an ASSERT returns at once and would otherwise leave
    // descriptor 1 redirected.
    ASSERT_EQ(got, 1);
    // No newline: only an explicit flush lets the text out.
    EXPECT_EQ(std::string(text, size_t(length)), "handled");
}

// A window-like looper: asked on the application's quit round.
class FakeWindow : public BLooper
{
public:
    // Joins the application's window list on construction, so it is counted and asked even if Run
    // is never called.
    FakeWindow(bool accept, std::vector<int>* asked, int id)
        : BLooper("window"), accept(accept), asked(asked), id(id)
    {
        JoinWindowList(reinterpret_cast<BWindow*>(this));
    }
    bool QuitRequested() override
    {
        // The ids show both who was asked and in what order.
        asked->push_back(id);
        return accept;
    }
    bool accept;
    std::vector<int>* asked;
    int id;
};

// Records how many windows remain when kCheck arrives, then quits.
class TestApp : public BApplication
{
public:
    TestApp() : BApplication("application/x-vnd.test") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kCheck) {
            windowsLeft = CountWindows();
            Quit();
        }
    }
    // Stays -1 if kCheck never arrives, which no real window count can equal.
    int32 windowsLeft = -1;
};

// Runs the application on this thread; a loop that does not end in time is
// quit from outside and fails the test.
thread_id RunBounded(BApplication* app)
{
    Gate ended;
    std::atomic<bool> timedOut{false};
    std::thread watchdog([&] {
        // Wait gives false only after ten seconds without Open, so a loop that ends normally is
        // never quit from here.
        if (!ended.Wait()) {
            timedOut = true;
            app->Quit();
        }
    });
    thread_id result = app->Run();
    // Opened before the join, which would otherwise last until the watchdog's time ran out.
    ended.Open();
    watchdog.join();
    EXPECT_FALSE(timedOut.load()) << "Run did not end";
    return result;
}

TEST(LooperTest, TheApplicationAsksEveryWindowAndThenEndsRun)
{
    auto* app = new TestApp;
    // The constructor sets be_app, and deleting the application clears it again.
    EXPECT_EQ(be_app, app);
    std::vector<int> asked;
    std::vector<BMessenger> windows;
    for (int id = 0; id < 3; id++) {
        auto* window = new FakeWindow(true, &asked, id);
        // One window never shows: it still takes part.
        if (id != 1)
            window->Run();
        // The quit round deletes the windows, so only messengers are kept for the checks
        // afterwards.
        windows.emplace_back(window);
    }
    EXPECT_EQ(app->CountWindows(), 3);
    app->PostMessage(B_QUIT_REQUESTED);

    ASSERT_GT(RunBounded(app), 0);
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
    for (const BMessenger& window : windows)
        EXPECT_FALSE(window.IsValid());
    EXPECT_EQ(app->CountWindows(), 0);
    // Unlike the other loopers, the application outlives its own loop and the caller deletes it.
    delete app;
    EXPECT_EQ(be_app, nullptr);
}

TEST(LooperTest, AWindowThatRefusesKeepsTheApplicationRunning)
{
    auto* app = new TestApp;
    std::vector<int> asked;
    auto* first = new FakeWindow(true, &asked, 0);
    auto* refusing = new FakeWindow(false, &asked, 1);
    auto* last = new FakeWindow(true, &asked, 2);
    first->Run();
    refusing->Run();
    last->Run();
    BMessenger toRefusing(refusing);
    BMessenger toLast(last);
    app->PostMessage(B_QUIT_REQUESTED);
    // Handled after the quit request posted before it, so the count is taken once the round is
    // over. Window 0 has agreed and gone, window 1 refused and window 2 was not asked, which
    // leaves 2.
    app->PostMessage(kCheck);
    RunBounded(app);
    // The round stopped at the window that refused.
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
    EXPECT_EQ(app->windowsLeft, 2);
    // Run ends only after every remaining looper has gone.
    EXPECT_FALSE(toRefusing.IsValid());
    EXPECT_FALSE(toLast.IsValid());
    delete app;
}

TEST(LooperTest, AnApplicationCountsAsBusyUntilItsLoopRuns)
{
    auto* app = new TestApp;
    // Between construction and Run the application counts as busy, even with nothing posted.
    EXPECT_FALSE(vorn::AllLoopersIdle());
    app->Quit();
    // A Quit before Run makes Run return at once.
    app->Run();
    delete app;
    EXPECT_TRUE(vorn::AllLoopersIdle());
}

} // namespace
