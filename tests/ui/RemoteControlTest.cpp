// The remote control: request parsing and answers in process, and one real
// window program driven through display-remote as a separate process.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Beep.h>
#include <Cursor.h>
#include <Json.h>
#include <RemoteControl.h>
#include <TestVolume.h>

#include "Program.h"
#include "UiSupport.h"

extern char** environ;

namespace {

using display::JsonValue;
namespace fs = std::filesystem;

TEST(RemoteControl, SplitsRequestsIntoWords)
{
    struct Case
    {
        const char* line;
        bool ok;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"windows", true, {"windows"}},
        {"  click 1  20 30 ", true, {"click", "1", "20", "30"}},
        {"menu 1 File \"New Terminal\"", true, {"menu", "1", "File", "New Terminal"}},
        {"menu 1 \"a \\\"b\\\" \\\\c\" x", true, {"menu", "1", "a \"b\" \\c", "x"}},
        {"key 1 \"\"", true, {"key", "1", ""}},
        {"menu 1 \"open", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words;
        EXPECT_EQ(display::SplitRequest(c.line, words), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(words, c.words) << c.line;
        }
    }
}

TEST(RemoteControl, BadRequestsAnswerErrors)
{
    BWindow* window = new BWindow(BRect(0, 0, 99, 99), "Requests", B_TITLED_WINDOW, 0);
    window->Show();
    vorn::test::WaitIdle();
    std::string id = std::to_string(window->ScreenId());
    const std::vector<std::vector<std::string>> requests = {
        {"bogus"},
        {"views"},
        {"views", "x"},
        {"views", "9999"},
        {"click", id, "1"},
        {"click", id, "a", "b"},
        {"down", id, "1", "1", "9"},
        {"key", id, "Nope"},
        {"key", id, "a", "hyper"},
        {"idle", "-5"},
        {"screenshot", id},
        {"menu", id, "File", "Quit"},
    };
    for (auto& request : requests) {
        JsonValue answer;
        std::string text = display::HandleRequest(display::Get(), request);
        ASSERT_TRUE(JsonValue::Parse(text, answer)) << text;
        EXPECT_TRUE(answer.Has("error")) << request[0] << ": " << text;
    }
    vorn::test::CloseWindow(window);
}

// A window whose looper sits inside a handler, holding its lock.
class BlockingWindow : public BWindow
{
public:
    BlockingWindow() : BWindow(BRect(0, 0, 99, 99), "Blocking", B_TITLED_WINDOW, 0) {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == FourCC('b', 'l', 'o', 'k')) {
            entered = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return;
        }
        BWindow::MessageReceived(message);
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
};

TEST(RemoteControl, BusyWindowAnswersBusyInsteadOfHanging)
{
    auto* window = new BlockingWindow;
    window->Show();
    vorn::test::WaitIdle();
    window->PostMessage(FourCC('b', 'l', 'o', 'k'));
    for (int i = 0; i < 2000 && !window->entered; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(window->entered);
    std::string id = std::to_string(window->ScreenId());

    JsonValue views, windows, idle;
    ASSERT_TRUE(JsonValue::Parse(display::HandleRequest(display::Get(), {"views", id}), views));
    EXPECT_EQ(views["error"].AsString(), "busy");
    ASSERT_TRUE(JsonValue::Parse(display::HandleRequest(display::Get(), {"windows"}), windows));
    bool listed = false;
    for (size_t i = 0; i < windows["windows"].Size(); i++) {
        const JsonValue& entry = windows["windows"][i];
        if (entry["id"].AsInt() == window->ScreenId()) {
            listed = true;
            EXPECT_TRUE(entry["busy"].AsBool());
        }
    }
    EXPECT_TRUE(listed);
    ASSERT_TRUE(JsonValue::Parse(display::HandleRequest(display::Get(), {"idle", "50"}), idle));
    EXPECT_FALSE(idle["idle"].AsBool());
    ASSERT_EQ(idle["busy"].Size(), 1u);
    EXPECT_EQ(idle["busy"][0].AsInt(), window->ScreenId());

    window->release = true;
    vorn::test::WaitIdle();
    ASSERT_TRUE(JsonValue::Parse(display::HandleRequest(display::Get(), {"views", id}), views));
    EXPECT_FALSE(views.Has("error"));
    vorn::test::CloseWindow(window);
}

// The remote control of this process on a socket of its own, and a client
// that keeps asking "beeps" on one connection and counts its answers: the
// others that a fault must not hold.
class RemoteControlServer : public ::testing::Test
{
protected:
    using Clock = std::chrono::steady_clock;

    void SetUp() override
    {
        path = std::string(::testing::TempDir()) + "vorn-rc-" + std::to_string(getpid()) + ".sock";
        ASSERT_EQ(display::StartRemoteControl(display::Get(), path), B_OK);
    }
    void TearDown() override
    {
        StopProbing();
        display::StopRemoteControl();
    }

    // A connection, or -1 when none was taken within two seconds (the
    // listener's queue stayed full) or no descriptor was left.
    int Connect() const
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        auto deadline = Clock::now() + std::chrono::seconds(2);
        for (;;) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0)
                return -1;
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                return fd;
            close(fd);
            if (errno != EAGAIN || Clock::now() >= deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // One answer line on fd, waiting at most timeoutMs; empty if none came.
    static std::string ReadLine(int fd, int timeoutMs)
    {
        std::string text;
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (text.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd wait = {fd, POLLIN, 0};
            if (poll(&wait, 1, 10) <= 0)
                continue;
            char c;
            ssize_t got = read(fd, &c, 1);
            if (got == 1)
                text += c;
            else if (got == 0 || errno != EAGAIN)
                break;
        }
        return text.find('\n') == std::string::npos ? std::string() : text;
    }

    static bool SendLine(int fd, const std::string& line)
    {
        std::string text = line + "\n";
        return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
    }

    void StartProbing()
    {
        int fd = Connect();
        ASSERT_GE(fd, 0);
        // A connection is queued before the server accepts it: one answer
        // first shows that the server holds it, so that what the test does
        // next (taking every descriptor, say) cannot keep it in the queue.
        ASSERT_TRUE(SendLine(fd, "beeps"));
        ASSERT_NE(ReadLine(fd, 10000).find("\"beeps\""), std::string::npos);
        probing = true;
        std::promise<void> running;
        std::future<void> started = running.get_future();
        prober = std::thread([this, fd, &running] {
            running.set_value();
            while (probing) {
                // A request left unanswered this long is held.
                std::string answer = SendLine(fd, "beeps") ? ReadLine(fd, 10000) : "";
                if (answer.find("\"beeps\"") == std::string::npos) {
                    unanswered++;
                    break;
                }
                answers++;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            close(fd);
        });
        // The thread's start is checked by the sanitizers, whose checks need
        // a spare descriptor of their own: it must be past them before a test
        // takes the last one.
        started.wait();
    }
    void StopProbing()
    {
        probing = false;
        if (prober.joinable())
            prober.join();
    }
    // The other client is answered while the fault still holds: one more
    // answer comes from here on, and none of its requests was left
    // unanswered. How soon is not asserted: a loaded machine may let the
    // server wait its turn.
    void ExpectOthersAnswered()
    {
        int before = answers.load();
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (answers.load() == before && unanswered.load() == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GT(answers.load(), before) << "no answer to another client while the fault held";
        StopProbing();
        EXPECT_EQ(unanswered.load(), 0) << "a request of another client was left unanswered";
    }

    std::string path;
    std::thread prober;
    std::atomic<bool> probing{false};
    std::atomic<int> answers{0};
    std::atomic<int> unanswered{0};
};

// A client that sends requests and never reads their answers is dropped once
// it has fallen a megabyte behind; nobody else waits for it meanwhile.
TEST_F(RemoteControlServer, AClientThatNeverReadsHoldsNoOne)
{
    StartProbing();
    int lazy = Connect();
    ASSERT_GE(lazy, 0);
    // Each request answers about a kilobyte ("unknown command: x...").
    const std::string request = std::string(1000, 'x') + "\n";
    std::string flood;
    for (int i = 0; i < 3000; i++)
        flood += request;
    // All of it goes out unless the server drops the client first: what the
    // server has read by then answers more than a megabyte, however slowly
    // a loaded machine lets it read.
    size_t sent = 0;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (sent < flood.size() && Clock::now() < deadline) {
        pollfd wait = {lazy, POLLOUT, 0};
        if (poll(&wait, 1, 10) <= 0)
            continue;
        ssize_t written = send(lazy, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno != EAGAIN)
            break;
        sent += written > 0 ? size_t(written) : 0;
    }
    ExpectOthersAnswered();

    // What the socket held is there to read, then the end.
    size_t received = 0;
    bool ended = false;
    deadline = Clock::now() + std::chrono::seconds(5);
    while (!ended && Clock::now() < deadline) {
        pollfd wait = {lazy, POLLIN, 0};
        if (poll(&wait, 1, 10) <= 0)
            continue;
        char buffer[65536];
        ssize_t got = read(lazy, buffer, sizeof buffer);
        ended = got == 0 || (got < 0 && errno != EAGAIN);
        received += got > 0 ? size_t(got) : 0;
    }
    close(lazy);
    EXPECT_TRUE(ended) << "the client was not dropped";
    EXPECT_LT(received, 3000u * 1000) << "every answer was kept for it";
}

// Hundreds of clients at once, some that leave without reading, some with a
// request half sent, some waiting in a long `idle` while a window is busy:
// every other client is answered meanwhile, and the waits end when the
// window does.
TEST_F(RemoteControlServer, AFloodOfClientsAndLongIdleWaitsHoldNoOne)
{
    auto* window = new BlockingWindow;
    window->Show();
    vorn::test::WaitIdle();
    window->PostMessage(FourCC('b', 'l', 'o', 'k'));
    for (int i = 0; i < 2000 && !window->entered; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(window->entered);

    StartProbing();
    std::vector<int> waiting, kept;
    for (int i = 0; i < 300; i++) {
        int fd = Connect();
        ASSERT_GE(fd, 0) << "client " << i;
        switch (i % 3) {
        case 0:
            SendLine(fd, "idle 20000");
            waiting.push_back(fd);
            break;
        case 1:
            SendLine(fd, "windows");
            close(fd);
            break;
        default:
            send(fd, "win", 3, MSG_NOSIGNAL);
            kept.push_back(fd);
            break;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ExpectOthersAnswered();

    window->release = true;
    for (int fd : waiting) {
        EXPECT_EQ(ReadLine(fd, 2000), "{\"idle\": true}\n");
        close(fd);
    }
    for (int fd : kept) {
        send(fd, "dows\n", 5, MSG_NOSIGNAL);
        EXPECT_EQ(ReadLine(fd, 2000).rfind("{\"windows\": [", 0), 0u);
        close(fd);
    }
    vorn::test::CloseWindow(window);
}

// Out of descriptors, accept fails while clients wait to be taken: the
// server rests instead of polling the listener again at once (it spun at
// full speed), answers the clients it has, and takes the waiting ones once
// descriptors are free again.
TEST_F(RemoteControlServer, RunningOutOfDescriptorsNeitherSpinsNorHoldsOthers)
{
    StartProbing();
    int highest = 0;
    for (int fd = 0; fd < 65536; fd++) {
        if (fcntl(fd, F_GETFD) >= 0)
            highest = fd;
        if (fd > highest + 256)
            break;
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = rlim_t(highest + 4);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Clients take the last descriptors; their connections wait in the
    // listener's queue, which accept cannot empty.
    std::vector<int> pending;
    for (int fd; (fd = Connect()) >= 0;) {
        SendLine(fd, "beeps");
        pending.push_back(fd);
    }
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    getrusage(RUSAGE_SELF, &after);
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    ExpectOthersAnswered();
    setrlimit(RLIMIT_NOFILE, &saved);
    auto seconds = [](const rusage& usage) {
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    ASSERT_FALSE(pending.empty());
    EXPECT_LT(seconds(after) - seconds(before), wall / 4) << "CPU seconds while out of descriptors";
    for (int fd : pending) {
        EXPECT_EQ(ReadLine(fd, 2000).rfind("{\"beeps\": ", 0), 0u);
        close(fd);
    }
}

TEST(RemoteControl, CursorAndBeepsAreReported)
{
    static const uint8 cursorData[68] = {16, 1, 3, 4};
    JsonValue answer;
    vorn::ShowCursor(cursorData);
    ASSERT_TRUE(JsonValue::Parse(display::HandleRequest(display::Get(), {"cursor"}), answer));
    EXPECT_EQ(answer["cursor"].AsString(), "custom");
    EXPECT_EQ(answer["hotspot"][0].AsInt(), 4);
    EXPECT_EQ(answer["hotspot"][1].AsInt(), 3);
    vorn::ShowCursor(B_HAND_CURSOR);
    ASSERT_TRUE(JsonValue::Parse(display::HandleRequest(display::Get(), {"cursor"}), answer));
    EXPECT_EQ(answer["cursor"].AsString(), "default");

    ASSERT_TRUE(JsonValue::Parse(display::HandleRequest(display::Get(), {"beeps"}), answer));
    int64 before = answer["beeps"].AsInt();
    beep();
    beep();
    ASSERT_TRUE(JsonValue::Parse(display::HandleRequest(display::Get(), {"beeps"}), answer));
    EXPECT_EQ(answer["beeps"].AsInt(), before + 2);
}

// The demo program, started with its remote control on a socket.
class DemoProcess
{
public:
    DemoProcess() : program(Demo())
    {
        // The socket's file is there from its bind on, but it takes
        // connections only once it listens: until then a connect is refused.
        for (int i = 0; i < 1000 && !Listens(); i++)
            usleep(10'000);
    }

    const std::string& Socket() const { return program.Socket(); }

    bool Listens() const
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, Socket().c_str(), sizeof address.sun_path - 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool taken =
            fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            close(fd);
        return taken;
    }

    // Sends one command through display-remote; returns its exit status.
    int Send(const std::vector<std::string>& words, JsonValue* answer = nullptr)
    {
        std::vector<std::string> argv = {std::string(VORN_BINARY_DIR) + "/display-remote",
                                         Socket()};
        argv.insert(argv.end(), words.begin(), words.end());
        std::string output;
        int status = vorn::test::RunProgram(argv, &output, 30);
        if (answer) {
            EXPECT_TRUE(JsonValue::Parse(output, *answer)) << output;
        }
        return status;
    }

    // Waits (bounded) for the program to end; its exit status or -1.
    int Wait() { return program.WaitForExit(10000); }

private:
    static vorn::test::Program::Launch Demo()
    {
        vorn::test::Program::Launch launch;
        launch.executable = std::string(VORN_BINARY_DIR) + "/display-demo";
        return launch;
    }

    vorn::test::Program program;
};

// A program that takes no more connections: its socket listens with the
// smallest queue, which connections nobody accepts have filled.
// display-remote gives up with status 2 and says why instead of waiting for
// a place in the queue.
TEST(RemoteControl, DisplayRemoteGivesUpOnAFullQueueOfConnections)
{
    std::string directory = (fs::temp_directory_path() / "vorn-full-XXXXXX").string();
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    std::string path = directory + "/control.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 64; i++) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            EXPECT_EQ(errno, EAGAIN);
            close(fd);
            break;
        }
        queued.push_back(fd);
    }
    ASSERT_FALSE(queued.empty());
    ASSERT_LT(queued.size(), 64u) << "the queue never filled";

    std::string output;
    int status = vorn::test::RunProgram(
        {std::string(VORN_BINARY_DIR) + "/display-remote", path, "windows"}, &output, 30);
    EXPECT_EQ(status, 2) << output;
    EXPECT_NE(output.find("cannot connect to " + path + ": the program took no connection"),
              std::string::npos)
        << output;

    for (int fd : queued)
        close(fd);
    close(listener);
    fs::remove_all(directory);
}

TEST(RemoteControl, DrivesAWindowProgram)
{
    DemoProcess demo;
    struct stat info;
    ASSERT_EQ(stat(demo.Socket().c_str(), &info), 0) << "the socket did not appear";
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    JsonValue answer;
    ASSERT_EQ(demo.Send({"idle"}, &answer), 0);
    EXPECT_TRUE(answer["idle"].AsBool());
    ASSERT_EQ(demo.Send({"windows"}, &answer), 0);
    ASSERT_EQ(answer["windows"].Size(), 1u);
    const JsonValue& window = answer["windows"][0];
    EXPECT_EQ(window["title"].AsString(), "Display Demo");
    EXPECT_TRUE(window["shown"].AsBool());
    EXPECT_TRUE(window["active"].AsBool());
    std::string id = std::to_string(window["id"].AsInt());

    ASSERT_EQ(demo.Send({"views", id}, &answer), 0);
    const JsonValue& counter = answer["views"][1];
    EXPECT_EQ(counter["class"].AsString(), "CounterView");
    EXPECT_EQ(counter["name"].AsString(), "Counter");
    EXPECT_EQ(counter["frame"][2].AsInt(), 129);
    EXPECT_EQ(counter["text"].AsString(), "Clicks: 0");

    ASSERT_EQ(demo.Send({"click", id, "20", "70"}), 0);
    ASSERT_EQ(demo.Send({"idle"}, &answer), 0);
    ASSERT_EQ(demo.Send({"views", id}, &answer), 0);
    EXPECT_EQ(answer["views"][1]["text"].AsString(), "Clicks: 1");
    ASSERT_EQ(demo.Send({"cursor"}, &answer), 0);
    EXPECT_EQ(answer["cursor"].AsString(), "custom") << "the pointer rests over the counter";
    ASSERT_EQ(demo.Send({"move", id, "200", "100"}), 0);
    ASSERT_EQ(demo.Send({"idle"}), 0);
    ASSERT_EQ(demo.Send({"cursor"}, &answer), 0);
    EXPECT_EQ(answer["cursor"].AsString(), "default");

    ASSERT_EQ(demo.Send({"key", id, "b"}), 0);
    ASSERT_EQ(demo.Send({"idle"}), 0);
    ASSERT_EQ(demo.Send({"beeps"}, &answer), 0);
    EXPECT_EQ(answer["beeps"].AsInt(), 1);

    std::string shot = vorn::test::ShotPath("demo");
    ASSERT_EQ(demo.Send({"screenshot", id, shot}), 0);
    vorn::test::Image image(shot);
    ASSERT_TRUE(image.Valid());
    EXPECT_EQ(image.Width(), 320);
    EXPECT_EQ(image.Height(), 120);
    int blueish = 0;
    for (int y = 62; y < 84; y++) {
        for (int x = 12; x < 80; x++)
            blueish += image.At(x, y).blue > 200 && image.At(x, y).red < 150;
    }
    EXPECT_GT(blueish, 20) << "the counter's text is drawn";

    EXPECT_EQ(demo.Send({"bogus"}), 1) << "an error answer gives status 1";
    ASSERT_EQ(demo.Send({"close", id}), 0);
    EXPECT_EQ(demo.Wait(), 0);
    EXPECT_NE(stat(demo.Socket().c_str(), &info), 0) << "the socket is removed at exit";
}

} // namespace
