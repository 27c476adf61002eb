// Scroll bars, scroll views and the list view: geometry, the thumb, the
// arrows, the track, dragging, the wheel, selection keys and messages, and
// drawing only the rows in sight.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Json.h>
#include <ListView.h>
#include <RemoteControl.h>
#include <ScrollBar.h>
#include <ScrollView.h>

#include "UiSupport.h"

namespace {

// Drives a list of 100 rows inside a scroll view by handing pointer, key and wheel input to the
// in-process display, then compares the bar's value, the list's bounds, the messages sent and the
// pixels drawn. The fixture builds the window anew for each of its tests, and its input helpers
// wait until the loopers are idle before a result is read. Once the window is shown, its views
// belong to another thread, so the tests lock the window to read or change them and let go before
// they wait. The last test never shows its window and needs neither locks nor waits.
constexpr uint32 kSelected = FourCC('s', 'e', 'l', '_');
constexpr uint32 kInvoked = FourCC('i', 'n', 'v', '_');

// A row of a fixed height that counts how often it was drawn.
class CountingItem : public BStringItem
{
public:
    explicit CountingItem(int32 number) : BStringItem(std::to_string(number).c_str()) {}
    // The base class takes the height from the font, so the fixed height is set after it. The
    // tests count on 20 pixels: y 45 lies in row 2 because 45 / 20 is 2.25.
    void Update(BView* owner, const BFont* font) override
    {
        BStringItem::Update(owner, font);
        SetHeight(20);
    }
    void DrawItem(BView* owner, BRect frame, bool complete) override
    {
        draws++;
        BStringItem::DrawItem(owner, frame, complete);
    }
    // Raised while the window draws, and reset and read by the test under the window's lock.
    int32 draws = 0;
};

// A window that keeps the list's messages.
class RecordingWindow : public BWindow
{
public:
    RecordingWindow() : BWindow(BRect(100, 100, 399, 339), "Lists", B_TITLED_WINDOW, 0) {}
    void MessageReceived(BMessage* message) override
    {
        // A missing "index" is kept as -99, because -1 is a real value that the list sends when
        // nothing is selected. Other messages go on to BWindow.
        if (message->what == kSelected || message->what == kInvoked) {
            got.push_back({message->what, message->GetInt32("index", -99)});
            return;
        }
        BWindow::MessageReceived(message);
    }
    std::vector<std::pair<uint32, int32>> got;
};

// 100 rows of 20 pixels in a list 200 pixels high (10 rows in sight) in a
// plain-bordered scroll view with a vertical bar.
class ListViewTest : public ::testing::Test
{
protected:
    // Fills and wraps the list before Show, so nothing here takes the lock. The final wait lets
    // the first layout and drawing finish before a test measures anything.
    void SetUp() override
    {
        window = new RecordingWindow();
        list = new BListView(BRect(10, 10, 209, 209), "List", B_SINGLE_SELECTION_LIST,
                             B_FOLLOW_ALL_SIDES);
        for (int32 i = 0; i < 100; i++) {
            // The list does not own its items, so the fixture keeps the pointers to delete them
            // later.
            rows.push_back(new CountingItem(i));
            list->AddItem(rows.back());
        }
        list->SetSelectionMessage(new BMessage(kSelected));
        list->SetInvocationMessage(new BMessage(kInvoked));
        scroll = new BScrollView("Scroll", list, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0, false, true,
                                 B_PLAIN_BORDER);
        window->AddChild(scroll);
        bar = scroll->ScrollBar(B_VERTICAL);
        window->Show();
        vorn::test::WaitIdle();
    }

    // The window goes first, as its list still points at the rows and could draw them.
    void TearDown() override
    {
        vorn::test::CloseWindow(window);
        for (CountingItem* row : rows)
            delete row;
    }

    int32 Id() const { return window->ScreenId(); }

    // A click at a point of the bar, in window coordinates.
    void ClickBar(BPoint inBar, int32 clicks = 1)
    {
        window->Lock();
        BPoint at = bar->ConvertToScreen(inBar);
        window->Unlock();
        at = window->ConvertFromScreen(at);
        display::Automate().PressPointer(Id(), at, B_PRIMARY_MOUSE_BUTTON, clicks, 0);
        display::Automate().ReleasePointer(Id(), at, 0);
        vorn::test::WaitIdle();
    }

    void ClickList(BPoint inList, int32 clicks = 1)
    {
        window->Lock();
        BPoint at = window->ConvertFromScreen(list->ConvertToScreen(inList));
        window->Unlock();
        for (int32 click = 1; click <= clicks; click++) {
            display::Automate().PressPointer(Id(), at, B_PRIMARY_MOUSE_BUTTON, click, 0);
            display::Automate().ReleasePointer(Id(), at, 0);
        }
        vorn::test::WaitIdle();
    }

    // A failed ASSERT here leaves only this helper, not the test that called it.
    void Key(const char* name)
    {
        ASSERT_EQ(display::HandleRequest(display::Get(), {"key", std::to_string(Id()), name}),
                  "{\"ok\": true}");
        vorn::test::WaitIdle();
    }

    float Value()
    {
        window->Lock();
        float value = bar->Value();
        window->Unlock();
        return value;
    }

    // Read from the list rather than the bar, so comparing it with Value shows that the target
    // really followed.
    float ListTop()
    {
        window->Lock();
        float top = list->Bounds().top;
        window->Unlock();
        return top;
    }

    // Returns what came since the last call and empties the record. It waits before it locks:
    // pending messages are delivered under the same lock.
    std::vector<std::pair<uint32, int32>> Messages()
    {
        vorn::test::WaitIdle();
        window->Lock();
        auto copy = window->got;
        window->got.clear();
        window->Unlock();
        return copy;
    }

    RecordingWindow* window = nullptr;
    BListView* list = nullptr;
    BScrollView* scroll = nullptr;
    BScrollBar* bar = nullptr;
    std::vector<CountingItem*> rows;
};

TEST_F(ListViewTest, ScrollViewWrapsTheTargetAndSizesTheBar)
{
    // Held for the whole test, which therefore uses EXPECT alone: an ASSERT that failed would
    // return with the window still locked.
    window->Lock();
    // Target 200 x 200 at 10, 10; a plain border of 1 and a bar of 14.
    EXPECT_EQ(scroll->Frame(), BRect(9, 9, 224, 210));
    // Now in the scroll view's coordinates. Edges are inclusive, so 1 to 200 is still 200 pixels.
    EXPECT_EQ(list->Frame(), BRect(1, 1, 200, 200));
    EXPECT_EQ(bar->Frame(), BRect(201, 0, 215, 201)) << "the bar's outline lies on the border";
    // Width is right minus left, 215 - 201 = 14, one less than the pixels covered.
    EXPECT_EQ(bar->Frame().Width(), B_V_SCROLL_BAR_WIDTH);
    float min, max;
    bar->GetRange(&min, &max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 2000 - 200) << "the last scroll position shows the last row at the bottom";
    EXPECT_FLOAT_EQ(bar->Proportion(), 0.1f);
    BRect track = bar->TrackRect();
    BRect thumb = bar->ThumbRect();
    EXPECT_EQ(thumb.top, track.top);
    // Adding 1 turns a distance between edges into a count of pixels. One pixel of tolerance
    // allows for rounding.
    EXPECT_NEAR(thumb.Height() + 1, (track.Height() + 1) * 0.1, 1.0);
    window->Unlock();
}

TEST_F(ListViewTest, ArrowsTrackDragAndWheelScrollTheTarget)
{
    window->Lock();
    BRect down = bar->ArrowRect(false);
    BRect up = bar->ArrowRect(true);
    BRect thumb = bar->ThumbRect();
    BRect track = bar->TrackRect();
    bar->SetSteps(20, 180);
    window->Unlock();

    ClickBar(BPoint(7, (down.top + down.bottom) / 2));
    EXPECT_EQ(Value(), 20);
    EXPECT_EQ(ListTop(), 20) << "the value is the target's scroll position";
    ClickBar(BPoint(7, (up.top + up.bottom) / 2));
    ClickBar(BPoint(7, (up.top + up.bottom) / 2));
    EXPECT_EQ(Value(), 0) << "the value stays inside the range";

    ClickBar(BPoint(7, track.bottom - 2));
    EXPECT_EQ(Value(), 180) << "a click in the track below the thumb pages down";

    // Dragging the thumb by a tenth of the free track moves a tenth of the range.
    window->Lock();
    thumb = bar->ThumbRect();
    window->Unlock();
    float freeTrack = (track.Height() + 1) - (thumb.Height() + 1);
    BPoint grab(7, (thumb.top + thumb.bottom) / 2);
    auto toWindow = [&](BPoint p) {
        window->Lock();
        BPoint at = window->ConvertFromScreen(bar->ConvertToScreen(p));
        window->Unlock();
        return at;
    };
    display::Automation screen = display::Automate();
    screen.PressPointer(Id(), toWindow(grab), B_PRIMARY_MOUSE_BUTTON, 1, 0);
    screen.MovePointer(Id(), toWindow(BPoint(7, grab.y + freeTrack / 10)), 0);
    // Far below the window: the thumb stops at the end.
    screen.MovePointer(Id(), toWindow(BPoint(7, grab.y + 5000)), 0);
    vorn::test::WaitIdle();
    EXPECT_EQ(Value(), 1800);
    screen.ReleasePointer(Id(), toWindow(BPoint(7, grab.y + 5000)), 0);
    vorn::test::WaitIdle();

    // The wheel over the list scrolls through the list's bar: 3 small steps
    // a notch.
    window->Lock();
    bar->SetValue(0);
    BPoint inList = window->ConvertFromScreen(list->ConvertToScreen(BPoint(50, 50)));
    window->Unlock();
    std::string answer = display::HandleRequest(
        display::Get(),
        {"wheel", std::to_string(Id()), std::to_string(inList.x), std::to_string(inList.y), "2"});
    EXPECT_EQ(answer, "{\"ok\": true}");
    vorn::test::WaitIdle();
    EXPECT_EQ(Value(), 120);
    EXPECT_EQ(ListTop(), 120);
}

TEST_F(ListViewTest, KeysMoveTheSelectionAndKeepItInSight)
{
    window->Lock();
    list->MakeFocus(true);
    window->Unlock();
    // The steps build on each other. The first "Down" starts from no selection and picks row 0,
    // and a page is the 10 rows in sight.
    struct Step
    {
        const char* key;
        int32 selection;
    } steps[] = {{"Down", 0}, {"Down", 1},      {"Up", 0},        {"Up", 0},      {"End", 99},
                 {"Home", 0}, {"PageDown", 10}, {"PageDown", 20}, {"PageUp", 10}, {"End", 99}};
    for (const Step& step : steps) {
        Key(step.key);
        window->Lock();
        int32 selection = list->CurrentSelection();
        // The frame and the bounds are both in the list's coordinates, and the bounds move with
        // scrolling, so Contains tells whether the whole row can be seen.
        BRect frame = list->ItemFrame(selection);
        bool inSight = list->Bounds().Contains(frame);
        window->Unlock();
        EXPECT_EQ(selection, step.selection) << step.key;
        EXPECT_TRUE(inSight) << step.key << ": the selected row is scrolled into sight";
    }
    EXPECT_EQ(Value(), 1800);
    auto messages = Messages();
    // "Up" at the top changes nothing and sends nothing.
    ASSERT_EQ(messages.size(), 9u);
    EXPECT_EQ(messages[0], std::make_pair(kSelected, int32(0)));
    EXPECT_EQ(messages[8], std::make_pair(kSelected, int32(99)));

    Key("Enter");
    EXPECT_EQ(Messages(), (std::vector<std::pair<uint32, int32>>{{kInvoked, 99}}));
}

TEST_F(ListViewTest, ClickSelectsDoubleClickInvokes)
{
    ClickList(BPoint(30, 45)); // row 2
    EXPECT_EQ(Messages(), (std::vector<std::pair<uint32, int32>>{{kSelected, 2}}));
    ClickList(BPoint(30, 65), 2); // row 3: the first click selects, the second invokes
    EXPECT_EQ(Messages(), (std::vector<std::pair<uint32, int32>>{{kSelected, 3}, {kInvoked, 3}}));
    window->Lock();
    EXPECT_TRUE(list->IsFocus());
    list->DeselectAll();
    EXPECT_EQ(list->CurrentSelection(), -1);
    // Unlocked before Messages, which waits for the thread that needs this lock.
    window->Unlock();
    EXPECT_EQ(Messages(), (std::vector<std::pair<uint32, int32>>{{kSelected, -1}}));
}

TEST_F(ListViewTest, OnlyRowsInSightAreDrawn)
{
    window->Lock();
    // Resetting and scrolling under one lock keeps a draw of the old rows from slipping in between
    // and being counted.
    for (CountingItem* row : rows)
        row->draws = 0;
    bar->SetValue(1000); // rows 50 to 59
    window->Unlock();
    vorn::test::WaitIdle();
    window->Lock();
    int32 drawn = 0;
    for (int32 i = 0; i < 100; i++) {
        if (rows[size_t(i)]->draws > 0) {
            drawn++;
            EXPECT_TRUE(i >= 50 && i <= 59) << "row " << i << " is out of sight";
        }
    }
    window->Unlock();
    // 1000 is a multiple of 20, so no row is cut at an edge and an eleventh never shows.
    EXPECT_EQ(drawn, 10);

    std::string path = vorn::test::Shoot(window, "listview");
    vorn::test::Image image(path);
    ASSERT_TRUE(image.Valid());
    // The thumb sits in the middle of the track: a light panel there.
    window->Lock();
    BPoint thumbMiddle =
        bar->ConvertToScreen(BPoint(3, (bar->ThumbRect().top + bar->ThumbRect().bottom) / 2 - 5));
    thumbMiddle = window->ConvertFromScreen(thumbMiddle);
    window->Unlock();
    EXPECT_EQ(image.At(int(thumbMiddle.x), int(thumbMiddle.y)), (rgb_color{216, 216, 216, 255}));
}

TEST(ScrollBar, TargetThatShrinksScrollsBack)
{
    // Never shown, so the scrolling below takes effect on the test's own thread and can be checked
    // at once.
    BWindow* window = new BWindow(BRect(100, 100, 299, 299), "Shrink", B_TITLED_WINDOW, 0);
    auto* list = new BListView(BRect(0, 0, 99, 99), "List");
    std::vector<BStringItem*> rows;
    for (int32 i = 0; i < 50; i++) {
        rows.push_back(new BStringItem("row"));
        list->AddItem(rows.back());
    }
    auto* scroll = new BScrollView("Scroll", list, B_FOLLOW_NONE, 0, true, true, B_FANCY_BORDER);
    window->AddChild(scroll);
    BScrollBar* vertical = scroll->ScrollBar(B_VERTICAL);
    float max;
    vertical->GetRange(nullptr, &max);
    EXPECT_GT(max, 0);
    vertical->SetValue(max);
    EXPECT_EQ(list->Bounds().top, max);
    // Drops the rows without deleting them. The range shrinks to nothing, and the value must
    // follow it back to 0 and take the list along.
    list->MakeEmpty();
    EXPECT_EQ(vertical->Value(), 0) << "an emptied list scrolls back to its top";
    EXPECT_EQ(list->Bounds().top, 0);
    EXPECT_FALSE(vertical->ThumbRect().IsValid()) << "no thumb when there is nothing to scroll";
    EXPECT_EQ(scroll->ScrollBar(B_HORIZONTAL)->Frame().Height(), B_H_SCROLL_BAR_HEIGHT);
    // Takes the views with it, so the rows are deleted only after the list that pointed at them.
    delete window;
    for (BStringItem* row : rows)
        delete row;
}

} // namespace
