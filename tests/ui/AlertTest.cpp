// Alerts: the layout of text and buttons, Go() returning the chosen button
// while the caller's window waits and the others go on, and the keyboard.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Alert.h>

#include "MenuSupport.h"
#include "UiSupport.h"

namespace {

using display::JsonValue;
using vorn::test::Ask;
using vorn::test::FrameOf;
using vorn::test::Middle;
using vorn::test::RecordingWindow;
using vorn::test::WaitForWindow;
using vorn::test::WaitGone;
using vorn::test::WaitIdle;

// Opens alerts from a window's own thread and checks what Go() returns for clicks, keys and
// closing, along with the alert's layout and drawn pixels. A test posts 'alrt' to the caller,
// whose thread then stays in Go() while the test thread reads the alert's views and sends it
// input. The result crosses back to the test thread under a lock and a condition variable. An
// alert has to be answered before the next is opened, because the caller handles no other message
// until then.
constexpr const char* kTitle = "Launch failed";
constexpr const char* kText = "Could not find an application to open this link. Install a web "
                              "browser and set it as the preferred application for web pages.";

// A window that shows an alert when told and keeps what Go returned.
class AlertCaller : public RecordingWindow
{
public:
    using RecordingWindow::RecordingWindow;

    void MessageReceived(BMessage* message) override
    {
        if (message->what != 'alrt') {
            RecordingWindow::MessageReceived(message);
            return;
        }
        int32 buttons = message->GetInt32("buttons", 1);
        // Any count but 1 gives the three-button alert. Go() returns the button's index from the
        // left, so Cancel is 0, Later 1 and Ok 2.
        BAlert* alert = buttons == 1 ? new BAlert(kTitle, kText, "Ok")
                                     : new BAlert(kTitle, kText, "Cancel", "Later", "Ok",
                                                  B_WIDTH_AS_USUAL, B_WARNING_ALERT);
        // Holds this window's thread until the alert is answered. In the Be API the alert then
        // deletes itself, so the pointer is not used afterwards.
        int32 chosen = alert->Go();
        {
            std::lock_guard guard(lock);
            result = chosen;
            returned = true;
        }
        done.notify_all();
    }

    // What Go returned, or -100 when it did not return within the limit.
    int32 WaitResult()
    {
        std::unique_lock guard(lock);
        // The predicate also catches a result stored before the wait began.
        if (!done.wait_for(guard, vorn::test::kWaitLimit, [&] { return returned; }))
            return -100;
        // Clearing the flag makes the next call wait for a new result; the table test relies on it
        // for one alert after another.
        returned = false;
        return result;
    }

private:
    std::mutex lock;
    std::condition_variable done;
    bool returned = false;
    // -100 lies outside the values the tests expect from Go(), -1 to 2, so a timeout cannot pass
    // for an answer.
    int32 result = -100;
};

class AlertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        caller = new AlertCaller(BRect(100, 100, 399, 299), "Link");
        other = new RecordingWindow(BRect(700, 100, 899, 299), "Other");
        other->Show();
        caller->Show();
        WaitIdle();
    }

    void TearDown() override
    {
        vorn::test::CloseWindow(caller);
        vorn::test::CloseWindow(other);
        WaitIdle();
    }

    int32 Open(int32 buttons)
    {
        BMessage message('alrt');
        message.AddInt32("buttons", buttons);
        caller->PostMessage(&message);
        int32 id = WaitForWindow(kTitle);
        EXPECT_TRUE(vorn::test::WaitActive(id));
        // The caller is left out because its thread is held in Go() and cannot become idle before
        // the alert is answered.
        EXPECT_TRUE(vorn::test::WaitIdleBut(caller->ScreenId()));
        return id;
    }

    // The alert's views: the text view first, the buttons as its children.
    JsonValue AlertView(int32 id) { return Ask({"views", std::to_string(id)})["views"][0]; }

    void Key(int32 id, char key)
    {
        display::KeyEvent event;
        event.bytes = std::string(1, key);
        event.key = key;
        display::Automate().TypeKey(id, event);
    }

    AlertCaller* caller = nullptr;
    RecordingWindow* other = nullptr;
};

TEST_F(AlertTest, GoReturnsTheClickedButtonWhileOtherWindowsWork)
{
    int32 alert = Open(1);
    ASSERT_NE(alert, 0);
    EXPECT_TRUE(vorn::test::ActiveIs(alert));
    other->PostMessage('ping');
    EXPECT_TRUE(other->WaitForCode('ping')) << "the screen keeps working while the caller waits";

    JsonValue view = AlertView(alert);
    EXPECT_EQ(view["text"].AsString(), kText);
    // Wrapped at spaces into lines that together give the text again.
    JsonValue lines = view["lines"];
    ASSERT_GT(lines.Size(), 1u);
    std::string joined;
    for (size_t i = 0; i < lines.Size(); i++)
        joined += (i ? " " : "") + lines[i].AsString();
    EXPECT_EQ(joined, kText);
    ASSERT_EQ(view["children"].Size(), 1u);
    JsonValue ok = view["children"][0];
    EXPECT_EQ(ok["class"].AsString(), "BButton");
    EXPECT_EQ(ok["label"].AsString(), "Ok");
    EXPECT_TRUE(ok["default"].AsBool());

    // A press that is released outside the button chooses nothing.
    BPoint middle = Middle(FrameOf(ok["frame"]));
    display::Automate().PressPointer(alert, middle, 1, 1, 0);
    display::Automate().ReleasePointer(alert, BPoint(5, 5), 0);
    display::Automate().PressPointer(alert, middle, 1, 1, 0);
    display::Automate().ReleasePointer(alert, middle, 0);
    EXPECT_EQ(caller->WaitResult(), 0);
    EXPECT_TRUE(WaitGone(alert));
}

TEST_F(AlertTest, ButtonsSitBottomRightInOrderTheLastOneDefault)
{
    int32 alert = Open(3);
    ASSERT_NE(alert, 0);
    BRect frame = vorn::test::ShownWindows(kTitle)[0].frame;
    EXPECT_EQ(frame.Width() + 1, 310) << "as wide as usual";
    JsonValue buttons = AlertView(alert)["children"];
    ASSERT_EQ(buttons.Size(), 3u);
    const char* labels[] = {"Cancel", "Later", "Ok"};
    BRect previous;
    for (size_t i = 0; i < 3; i++) {
        BRect button = FrameOf(buttons[i]["frame"]);
        EXPECT_EQ(buttons[i]["label"].AsString(), labels[i]);
        EXPECT_EQ(buttons[i]["default"].AsBool(), i == 2);
        if (i > 0) {
            EXPECT_GT(button.left, previous.right);
            EXPECT_EQ(button.top, previous.top);
        }
        previous = button;
    }
    EXPECT_GE(previous.right, frame.Width() - 10);
    EXPECT_GE(previous.bottom, frame.Height() - 10);

    // The icon strip down the left, the default button's dark ring.
    std::string path = vorn::test::ShotPath("alert");
    ASSERT_EQ(display::Automate().Screenshot(alert, path), B_OK);
    vorn::test::Image shot(path);
    ASSERT_TRUE(shot.Valid());
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    EXPECT_EQ(shot.At(5, shot.Height() - 5), tint_color(panel, B_DARKEN_1_TINT));
    EXPECT_EQ(shot.At(shot.Width() - 40, 4), panel);
    EXPECT_EQ(shot.At(int(previous.left), int(Middle(previous).y)),
              tint_color(panel, B_DARKEN_MAX_TINT));
    BRect first = FrameOf(buttons[0]["frame"]);
    EXPECT_EQ(shot.At(int(first.left), int(Middle(first).y)), panel) << "no ring";
    printf("screenshot: %s\n", path.c_str());
    Key(alert, B_ENTER);
    EXPECT_EQ(caller->WaitResult(), 2);
}

TEST_F(AlertTest, KeysAndClosingChooseAsExpected)
{
    struct Case
    {
        const char* name;
        std::function<void(int32 alert)> act;
        int32 expected;
    };
    const Case cases[] = {
        {"Enter chooses the default", [this](int32 alert) { Key(alert, B_ENTER); }, 2},
        {"Tab moves on to the first, Space chooses it",
         [this](int32 alert) {
             Key(alert, B_TAB);
             Key(alert, B_SPACE);
         },
         0},
        {"a click on the middle one",
         [this](int32 alert) {
             BPoint middle = Middle(FrameOf(AlertView(alert)["children"][1]["frame"]));
             display::Automate().PressPointer(alert, middle, 1, 1, 0);
             display::Automate().ReleasePointer(alert, middle, 0);
         },
         1},
        {"closed",
         [](int32 alert) {
             Ask({"close", std::to_string(alert)});
         },
         -1},
    };
    for (const Case& c : cases) {
        int32 alert = Open(3);
        ASSERT_NE(alert, 0) << c.name;
        c.act(alert);
        EXPECT_EQ(caller->WaitResult(), c.expected) << c.name;
        EXPECT_TRUE(WaitGone(alert)) << c.name;
        WaitIdle();
    }
}

} // namespace
