// Pointer input: which view hears of a move and with which transit, the
// event mask, the fields of the current message, and activation.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UiSupport.h"

namespace {

using vorn::test::RecordingView;

// Two views side by side in one window: left (10..59), right (70..119).
class PointerTest : public ::testing::Test
{
protected:
    // Runs before each test, so every one starts with a fresh window that is already showing and
    // with empty pointer records.
    void SetUp() override
    {
        window = new BWindow(BRect(100, 100, 299, 199), "Pointer", B_TITLED_WINDOW, 0);
        // The last argument makes this view capture the pointer on a press; right is built without
        // it.
        left = new RecordingView(BRect(10, 10, 59, 59), "left", true);
        right = new RecordingView(BRect(70, 10, 119, 59), "right");
        window->AddChild(left);
        window->AddChild(right);
        window->Show();
        vorn::test::WaitIdle();
        Clear();
    }

    void TearDown() override { vorn::test::CloseWindow(window); }

    // Empties the pointer records only. Activations gathered while the window was shown stay, and
    // a test that counts them has to clear them itself.
    void Clear()
    {
        window->Lock();
        left->records.clear();
        right->records.clear();
        window->Unlock();
    }

    int32 Id() const { return window->ScreenId(); }

    // The records of a view, read under the window's lock after the input
    // has been handled.
    std::vector<vorn::test::PointerRecord> Records(RecordingView* view)
    {
        // Waiting comes before locking: the window's thread needs the lock to handle the input
        // being waited for.
        vorn::test::WaitIdle();
        window->Lock();
        // A copy, so the caller can go on reading it after the lock is released.
        auto copy = view->records;
        window->Unlock();
        return copy;
    }

    BWindow* window = nullptr;
    RecordingView* left = nullptr;
    RecordingView* right = nullptr;
};

TEST_F(PointerTest, TransitsAcrossViews)
{
    display::Automation screen = display::Automate();
    screen.MovePointer(Id(), BPoint(20, 20), 0);  // into left
    screen.MovePointer(Id(), BPoint(25, 22), 0);  // inside left
    screen.MovePointer(Id(), BPoint(80, 20), 0);  // left -> right
    screen.MovePointer(Id(), BPoint(150, 90), 0); // right -> no view

    auto l = Records(left);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].transit, B_ENTERED_VIEW);
    EXPECT_EQ(l[0].where, BPoint(10, 10)) << "where is in the view's coordinates";
    EXPECT_EQ(l[1].transit, B_INSIDE_VIEW);
    EXPECT_EQ(l[2].transit, B_EXITED_VIEW);
    EXPECT_EQ(l[2].where, BPoint(70, 10));
    auto r = Records(right);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].transit, B_ENTERED_VIEW);
    EXPECT_EQ(r[0].where, BPoint(10, 10));
    EXPECT_EQ(r[1].transit, B_EXITED_VIEW);
}

TEST_F(PointerTest, EventMaskKeepsMovesAndReleaseWhileHeld)
{
    display::Automation screen = display::Automate();
    // left captures on its press; right does not.
    screen.PressPointer(Id(), BPoint(20, 20), B_SECONDARY_MOUSE_BUTTON, 1, 0);
    screen.MovePointer(Id(), BPoint(80, 20), 0); // over right
    screen.MovePointer(Id(), BPoint(90, 25), 0); // still over right
    screen.ReleasePointer(Id(), BPoint(90, 25), 0);
    screen.MovePointer(Id(), BPoint(95, 25), 0); // after release: no capture

    auto l = Records(left);
    std::vector<std::string> kinds;
    for (auto& record : l)
        kinds.push_back(record.kind + ":" + std::to_string(record.transit));
    // entered, down, exited, outside, up; nothing after the release.
    ASSERT_EQ(kinds, std::vector<std::string>({"moved:0", "down:0", "moved:2", "moved:3", "up:0"}));
    EXPECT_EQ(l[1].buttons, int32(B_SECONDARY_MOUSE_BUTTON));
    EXPECT_EQ(l[1].clicks, 1);
    EXPECT_EQ(l[1].modifiers, 0);
    EXPECT_EQ(l[3].buttons, int32(B_SECONDARY_MOUSE_BUTTON)) << "moves carry the held button";
    EXPECT_EQ(l[3].where, BPoint(80, 15));
    EXPECT_EQ(l[4].buttons, 0);

    auto r = Records(right);
    std::vector<std::string> rightKinds;
    for (auto& record : r)
        rightKinds.push_back(record.kind + ":" + std::to_string(record.transit));
    EXPECT_EQ(rightKinds, std::vector<std::string>({"moved:0", "moved:1", "moved:1"}))
        << "the release went to the capturing view only";
}

TEST_F(PointerTest, WithoutMaskReleaseGoesToViewUnderPointer)
{
    display::Automation screen = display::Automate();
    screen.PressPointer(Id(), BPoint(80, 20), B_PRIMARY_MOUSE_BUTTON, 2, 0);
    screen.ReleasePointer(Id(), BPoint(20, 20), 0);
    auto r = Records(right);
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[1].kind, "down");
    EXPECT_EQ(r[1].clicks, 2);
    for (auto& record : r)
        EXPECT_NE(record.kind, "up");
    auto l = Records(left);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back().kind, "up");
    EXPECT_EQ(l.back().where, BPoint(10, 10));
}

TEST_F(PointerTest, LeavingForAnotherWindowExitsTheView)
{
    BWindow* other = new BWindow(BRect(400, 100, 499, 199), "Other", B_TITLED_WINDOW, 0);
    other->Show();
    vorn::test::WaitIdle();
    display::Automation screen = display::Automate();
    screen.MovePointer(Id(), BPoint(20, 20), 0);
    screen.MovePointer(other->ScreenId(), BPoint(10, 10), 0);
    auto l = Records(left);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].transit, B_EXITED_VIEW);
    vorn::test::CloseWindow(other);
}

TEST_F(PointerTest, ClickActivatesAndViewsHearIt)
{
    BWindow* other = new BWindow(BRect(400, 100, 499, 199), "Other", B_TITLED_WINDOW, 0);
    auto* otherView = new RecordingView(BRect(0, 0, 50, 50), "otherView");
    other->AddChild(otherView);
    other->Show();
    vorn::test::WaitIdle();
    window->Lock();
    EXPECT_FALSE(window->IsActive()) << "the window shown last is active";
    left->activations.clear();
    window->Unlock();

    display::Automation screen = display::Automate();
    screen.PressPointer(Id(), BPoint(20, 20), B_PRIMARY_MOUSE_BUTTON, 1, 0);
    screen.ReleasePointer(Id(), BPoint(20, 20), 0);
    vorn::test::WaitIdle();
    window->Lock();
    EXPECT_TRUE(window->IsActive());
    EXPECT_EQ(left->activations, std::vector<bool>({true}));
    window->Unlock();
    other->Lock();
    EXPECT_FALSE(other->IsActive());
    EXPECT_EQ(otherView->activations, std::vector<bool>({true, false}));
    other->Unlock();

    other->Activate();
    vorn::test::WaitIdle();
    window->Lock();
    EXPECT_FALSE(window->IsActive());
    EXPECT_EQ(left->activations, std::vector<bool>({true, false}));
    window->Unlock();
    vorn::test::CloseWindow(other);
}

} // namespace
