// The remote control: request parsing and answers in process, and one real
// window program driven through display-remote as a separate process.
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Beep.h>
#include <Cursor.h>
#include <Json.h>
#include <RemoteControl.h>
#include <TestVolume.h>

#include "UiSupport.h"

extern char** environ;

namespace {

using display::JsonValue;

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
    DemoProcess()
        : socket(std::string(::testing::TempDir()) + "vorn-demo-" + std::to_string(getpid()) +
                 ".sock")
    {
        std::string program = std::string(VORN_BINARY_DIR) + "/display-demo";
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; entry++) {
            if (strncmp(*entry, "VORN_DISPLAY_CONTROL=", 21) != 0)
                environment.push_back(*entry);
        }
        environment.push_back("VORN_DISPLAY_CONTROL=" + socket);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        char* argv[] = {program.data(), nullptr};
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        struct stat info;
        for (int i = 0; i < 1000 && stat(socket.c_str(), &info) != 0; i++)
            usleep(10'000);
    }

    ~DemoProcess()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Sends one command through display-remote; returns its exit status.
    int Send(const std::vector<std::string>& words, JsonValue* answer = nullptr)
    {
        std::vector<std::string> argv = {std::string(VORN_BINARY_DIR) + "/display-remote", socket};
        argv.insert(argv.end(), words.begin(), words.end());
        std::string output;
        int status = vorn::test::RunProgram(argv, &output, 30);
        if (answer) {
            EXPECT_TRUE(JsonValue::Parse(output, *answer)) << output;
        }
        return status;
    }

    // Waits (bounded) for the program to end; its exit status or -1.
    int Wait()
    {
        for (int i = 0; i < 1000; i++) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10'000);
        }
        return -1;
    }

    std::string socket;
    pid_t pid = -1;
};

TEST(RemoteControl, DrivesAWindowProgram)
{
    DemoProcess demo;
    struct stat info;
    ASSERT_EQ(stat(demo.socket.c_str(), &info), 0) << "the socket did not appear";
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
    EXPECT_NE(stat(demo.socket.c_str(), &info), 0) << "the socket is removed at exit";
}

} // namespace
