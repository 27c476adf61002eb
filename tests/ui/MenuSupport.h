// Helpers of the menu and alert tests: remote-control requests answered in
// process, waiting for windows to come and go, and a window that records
// the messages it gets.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Automation.h>
#include <Display.h>
#include <Json.h>
#include <Message.h>
#include <RemoteControl.h>
#include <Window.h>

namespace vorn::test {

constexpr auto kWaitLimit = std::chrono::seconds(5);

// Answers a remote-control request, as the socket would.
inline display::JsonValue Ask(const std::vector<std::string>& words)
{
    display::JsonValue answer;
    std::string text = display::HandleRequest(display::Get(), words);
    EXPECT_TRUE(display::JsonValue::Parse(text, answer)) << text;
    return answer;
}

inline std::vector<display::WindowInfo> ShownWindows(const std::string& title)
{
    std::vector<display::WindowInfo> found;
    for (auto& info : display::Automate().Windows()) {
        if (info.shown && info.title == title)
            found.push_back(info);
    }
    return found;
}

// The id of the shown window with that title, once there is one; 0 when
// none came within the limit.
inline int32 WaitForWindow(const std::string& title)
{
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        auto found = ShownWindows(title);
        if (!found.empty())
            return found.back().id;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

// Whether the window is off the screen within the limit.
inline bool WaitGone(int32 id)
{
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        bool present = false;
        for (auto& info : display::Automate().Windows())
            present = present || (info.id == id && info.shown);
        if (!present)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

inline BRect FrameOf(const display::JsonValue& frame)
{
    return BRect(float(frame[0].AsNumber()), float(frame[1].AsNumber()), float(frame[2].AsNumber()),
                 float(frame[3].AsNumber()));
}

inline BPoint Middle(BRect rect)
{
    return BPoint(std::floor((rect.left + rect.right) / 2),
                  std::floor((rect.top + rect.bottom) / 2));
}

// The item of a described list ("items" of a view) with that label.
inline display::JsonValue ItemNamed(const display::JsonValue& items, const std::string& label)
{
    for (size_t i = 0; i < items.Size(); i++) {
        if (items[i]["label"].AsString() == label)
            return items[i];
    }
    ADD_FAILURE() << "no item " << label;
    return display::JsonValue();
}

// The items an open menu's window shows.
inline display::JsonValue OpenMenuItems(int32 id)
{
    return Ask({"views", std::to_string(id)})["views"][0]["items"];
}

inline bool ActiveIs(int32 id)
{
    for (auto& info : display::Automate().Windows()) {
        if (info.active)
            return info.id == id;
    }
    return false;
}

// Whether the window becomes the active one within the limit.
inline bool WaitActive(int32 id)
{
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ActiveIs(id))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Waits until every looper is idle but the window that waits in Go (a
// pop-up menu's or an alert's caller), at most the limit.
inline bool WaitIdleBut(int32 waiting)
{
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        display::JsonValue answer = Ask({"idle", "0"});
        if (answer["idle"].AsBool())
            return true;
        const display::JsonValue& busy = answer["busy"];
        if (busy.Size() == 1 && busy[0].AsInt() == waiting)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A window that records the codes of the messages that reach it.
class RecordingWindow : public BWindow
{
public:
    RecordingWindow(BRect frame, const char* title) : BWindow(frame, title, B_TITLED_WINDOW, 0) {}

    void MessageReceived(BMessage* message) override
    {
        {
            std::lock_guard guard(lock);
            codes.push_back(message->what);
        }
        changed.notify_all();
        BWindow::MessageReceived(message);
    }

    bool WaitForCode(uint32 what)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, kWaitLimit, [&] {
            return std::find(codes.begin(), codes.end(), what) != codes.end();
        });
    }

    std::vector<uint32> Codes()
    {
        std::lock_guard guard(lock);
        return codes;
    }

    void ClearCodes()
    {
        std::lock_guard guard(lock);
        codes.clear();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint32> codes;
};

} // namespace vorn::test
