// Controls as a person uses them: buttons and their press tracking, the
// default button, check boxes, keyboard navigation and the focus mark, and
// string view alignment.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Button.h>
#include <CheckBox.h>
#include <Font.h>
#include <StringView.h>

#include <Json.h>

#include "UiSupport.h"

namespace {

using vorn::test::Image;

// Drives a live window with synthetic pointer and key events, then checks the messages its
// controls send and the pixels they draw. The fixture puts two buttons and a check box on one
// panel. An invocation reaches the window, which diverts it by its code into a recorder, and a
// test drains that recorder through Messages(). Tests set up controls before Show() or under the
// window's lock, and the input helpers wait for idle before returning, so a check sees the
// finished effect. Screenshots cover what messages cannot show: the default ring, the focus mark,
// the check mark and text alignment.
struct Received
{
    uint32 what = 0;
    const void* source = nullptr;
    int32 value = -1;
};

// Keeps what reaches it; read under the window's lock.
class Recorder : public BHandler
{
public:
    Recorder() : BHandler("recorder") {}
    void MessageReceived(BMessage* message) override
    {
        Received record;
        record.what = message->what;
        // FindPointer fills a plain void pointer, so a local stands between it and the const
        // field. It starts as null, which is what the record keeps if the message names no source.
        void* source = nullptr;
        message->FindPointer("source", &source);
        record.source = source;
        // A message without "be:value" is recorded as -1, which differs from both B_CONTROL_OFF
        // and B_CONTROL_ON.
        record.value = message->GetInt32("be:value", -1);
        received.push_back(record);
    }
    std::vector<Received> received;
};

class RecordingWindow : public BWindow
{
public:
    explicit RecordingWindow(BRect frame) : BWindow(frame, "Controls", B_TITLED_WINDOW, 0) {}
    void MessageReceived(BMessage* message) override
    {
        // Codes that begin with a lower-case letter are the tests' own, and the three constants
        // below qualify. Lower codes go on to BWindow, which needs its system messages to keep
        // working. A new test code starting with a capital or an underscore would bypass the
        // recorder.
        if (message->what >= FourCC('a', 0, 0, 0))
            recorder.MessageReceived(message);
        else
            BWindow::MessageReceived(message);
    }
    Recorder recorder;
};

constexpr uint32 kPress = FourCC('p', 'r', 's', 's');
constexpr uint32 kOther = FourCC('o', 't', 'h', 'r');
constexpr uint32 kCheck = FourCC('c', 'h', 'k', '_');

class ControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Rectangles include both edges, so this window is 400 by 200 pixels.
        window = new RecordingWindow(BRect(100, 100, 499, 299));
        panel = new BView(window->Bounds(), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
        panel->SetViewColor(216, 216, 216);
        window->AddChild(panel);
        // Press and Other in a row as in a dialog, a check box below.
        press = new BButton(BRect(10, 160, 110, 185), "press", "Press", new BMessage(kPress));
        other = new BButton(BRect(120, 160, 220, 185), "other", "Other", new BMessage(kOther));
        check = new BCheckBox(BRect(10, 130, 300, 145), "check", "Check me", new BMessage(kCheck));
        // The order of these calls, not the position on screen, decides the Tab order and the
        // order of children in the view description. The check box comes last although it lies
        // above the buttons.
        panel->AddChild(press);
        panel->AddChild(other);
        panel->AddChild(check);
    }

    // Only the window is closed here. The views were handed to it with AddChild, so no test
    // deletes them.
    void TearDown() override { vorn::test::CloseWindow(window); }

    // Kept apart from SetUp so that a test can add views or change controls before the window
    // appears.
    void Show()
    {
        window->Show();
        vorn::test::WaitIdle();
    }

    int32 Id() const { return window->ScreenId(); }

    // A point of a view in window coordinates.
    BPoint In(BView* view, float x, float y) const
    {
        // Frame() is in the parent's coordinates. They equal window coordinates only because the
        // panel starts at the window's origin, so this works for direct children of the panel.
        // In(press, 50, 12) gives (60, 172).
        return view->Frame().LeftTop() + BPoint(x, y);
    }

    void Click(BPoint down, BPoint up, const std::vector<BPoint>& moves = {})
    {
        display::Automation screen = display::Automate();
        screen.PressPointer(Id(), down, B_PRIMARY_MOUSE_BUTTON, 1, 0);
        for (BPoint move : moves)
            screen.MovePointer(Id(), move, 0);
        screen.ReleasePointer(Id(), up, 0);
        vorn::test::WaitIdle();
    }

    void Key(const char* bytes, uint32 modifiers = 0)
    {
        display::KeyEvent key;
        key.bytes = bytes;
        key.modifiers = modifiers;
        display::Automate().TypeKey(Id(), key);
        key.down = false;
        display::Automate().TypeKey(Id(), key);
        vorn::test::WaitIdle();
    }

    // Drains the recorder: a call returns what arrived since the previous one. Waiting first makes
    // an empty result mean that nothing was sent, not that it is still on its way.
    std::vector<Received> Messages()
    {
        vorn::test::WaitIdle();
        // The window fills the recorder while handling messages, so copying and clearing happen
        // under one lock and no record is lost between them.
        window->Lock();
        auto copy = window->recorder.received;
        window->recorder.received.clear();
        window->Unlock();
        return copy;
    }

    BView* Focus()
    {
        window->Lock();
        BView* focus = window->CurrentFocus();
        window->Unlock();
        return focus;
    }

    RecordingWindow* window = nullptr;
    BView* panel = nullptr;
    BButton* press = nullptr;
    BButton* other = nullptr;
    BCheckBox* check = nullptr;
};

TEST_F(ControlsTest, ButtonInvokesOnlyWhenReleasedOverIt)
{
    struct Case
    {
        const char* name;
        BPoint down;
        std::vector<BPoint> moves;
        BPoint up;
        size_t invoked;
    };
    const BPoint inside = In(press, 50, 12);
    // 40 below the button's top is y 200, past its last row at 185.
    const BPoint outside = In(press, 50, 40);
    const Case cases[] = {
        {"inside", inside, {}, In(press, 60, 14), 1},
        {"released outside", inside, {outside}, outside, 0},
        {"released on the next button", inside, {In(other, 50, 12)}, In(other, 50, 12), 0},
        {"out and back in", inside, {outside, In(press, 20, 10)}, In(press, 20, 10), 1},
        {"pressed outside", outside, {inside}, inside, 0},
    };
    Show();
    for (const Case& c : cases) {
        Click(c.down, c.up, c.moves);
        // Draining after every case keeps one case's messages from counting in the next.
        auto got = Messages();
        ASSERT_EQ(got.size(), c.invoked) << c.name;
        for (auto& message : got) {
            EXPECT_EQ(message.what, kPress) << c.name;
            EXPECT_EQ(message.source, press) << c.name;
        }
        window->Lock();
        EXPECT_EQ(press->Value(), B_CONTROL_OFF) << c.name << ": the button pops back up";
        window->Unlock();
    }
}

TEST_F(ControlsTest, ButtonSendsToItsTarget)
{
    Recorder target;
    window->Lock();
    // The handler must belong to a looper before SetTarget accepts it; the last check of this test
    // shows the refusal otherwise.
    window->AddHandler(&target);
    EXPECT_EQ(press->SetTarget(&target), B_OK);
    EXPECT_EQ(press->Target(), &target);
    window->Unlock();
    Show();
    Click(In(press, 50, 12), In(press, 50, 12));
    EXPECT_TRUE(Messages().empty()) << "nothing for the window once a target is set";
    window->Lock();
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_EQ(target.received[0].what, kPress);
    // The target lives on this function's stack while the window lasts until TearDown, so it has
    // to leave the window's handler list first.
    window->RemoveHandler(&target);
    window->Unlock();

    Recorder loose;
    EXPECT_EQ(other->SetTarget(&loose), B_BAD_VALUE) << "a handler of no looper";
}

TEST_F(ControlsTest, DisabledControlsIgnoreThePointer)
{
    press->SetEnabled(false);
    check->SetEnabled(false);
    Show();
    Click(In(press, 50, 12), In(press, 50, 12));
    Click(In(check, 5, 7), In(check, 5, 7));
    EXPECT_TRUE(Messages().empty());
    window->Lock();
    // The value is checked as well as the messages, since a disabled box could toggle without
    // sending anything.
    EXPECT_EQ(check->Value(), B_CONTROL_OFF);
    press->SetEnabled(true);
    window->Unlock();
    Click(In(press, 50, 12), In(press, 50, 12));
    EXPECT_EQ(Messages().size(), 1u) << "enabled again, it works again";
}

TEST_F(ControlsTest, DefaultButtonAnswersEnterAndWearsTheRing)
{
    other->MakeDefault(true); // before the window shows: kept until attached
    Show();
    window->Lock();
    EXPECT_EQ(window->DefaultButton(), other);
    EXPECT_TRUE(other->IsDefault());
    window->Unlock();

    Key("\n");
    auto got = Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].what, kOther);

    // With the check box focused, Enter still goes to the default button.
    window->Lock();
    // The default button has to win over a focused control that could itself be invoked.
    check->MakeFocus(true);
    window->Unlock();
    Key("\n");
    got = Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].what, kOther);

    // The ring: the default button's corner is dark, the other's is panel.
    Image ringed(vorn::test::Shoot(window, "default-ring"));
    ASSERT_TRUE(ringed.Valid());
    BPoint otherCorner = In(other, 0, 0);
    BPoint pressCorner = In(press, 0, 0);
    EXPECT_LT(ringed.At(int(otherCorner.x), int(otherCorner.y)).red, 100);
    // A button without the role leaves its corner to the panel, which is why an exact match is
    // possible here.
    EXPECT_EQ(ringed.At(int(pressCorner.x), int(pressCorner.y)), rgb_color({216, 216, 216, 255}));

    // Moving the role takes the ring along; a disabled default does nothing.
    window->Lock();
    window->SetDefaultButton(press);
    EXPECT_FALSE(other->IsDefault());
    EXPECT_TRUE(press->IsDefault());
    press->SetEnabled(false);
    // With the focus cleared, no focused control is left to answer Enter, so a message could come
    // only from the disabled default button.
    check->MakeFocus(false);
    window->Unlock();
    Key("\n");
    EXPECT_TRUE(Messages().empty());
    Image moved(vorn::test::Shoot(window, "default-moved"));
    EXPECT_EQ(moved.At(int(otherCorner.x), int(otherCorner.y)), rgb_color({216, 216, 216, 255}));
    // The bound is looser than the 100 above because this button is disabled by now; it is enough
    // that something darker than the panel's 216 is drawn.
    EXPECT_LT(moved.At(int(pressCorner.x), int(pressCorner.y)).red, 216);
}

TEST_F(ControlsTest, CheckBoxTogglesAndInvokesButSetValueDoesNot)
{
    Show();
    Click(In(check, 5, 7), In(check, 40, 7)); // the label is part of it
    auto got = Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].what, kCheck);
    EXPECT_EQ(got[0].value, B_CONTROL_ON) << "the message carries the new value";
    window->Lock();
    EXPECT_EQ(check->Value(), B_CONTROL_ON);
    check->MakeFocus(true);
    window->Unlock();

    // Space on the focused box toggles it back, so the message now carries the off value.
    Key(" ");
    got = Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value, B_CONTROL_OFF);

    // The release lands at (15, 170), which is on the Press button. The empty result therefore
    // also shows that a button ignores a release whose press began elsewhere.
    Click(In(check, 5, 7), In(check, 5, 40)); // released outside
    EXPECT_TRUE(Messages().empty());

    window->Lock();
    check->SetValue(B_CONTROL_ON);
    EXPECT_EQ(check->Value(), B_CONTROL_ON);
    window->Unlock();
    EXPECT_TRUE(Messages().empty()) << "SetValue does not invoke";

    // The mark shows: the box's middle is dark once checked.
    Image image(vorn::test::Shoot(window, "checked"));
    window->Lock();
    // BoxFrame() is relative to the check box, so it is shifted by the view's position to match
    // the screenshot's window coordinates.
    BRect box = check->BoxFrame().OffsetByCopy(check->Frame().left, check->Frame().top);
    window->Unlock();
    int cx = int(box.left + box.Width() / 2), cy = int(box.top + box.Height() / 2);
    EXPECT_LT(image.At(cx, cy).red, 100);
}

TEST_F(ControlsTest, TabMovesTheFocusAndKeysInvokeTheFocusedControl)
{
    auto* label = new BStringView(BRect(10, 10, 100, 25), "label", "Not navigable");
    panel->AddChild(label);
    auto* disabled =
        new BButton(BRect(230, 160, 330, 185), "disabled", "Disabled", new BMessage(kPress));
    panel->AddChild(disabled);
    // Disabled before the first Tab, so the walk below has to skip it.
    disabled->SetEnabled(false);
    Show();

    // Tree order: press, other, check; the disabled button and the label are
    // left out; the order wraps both ways.
    struct Step
    {
        uint32 modifiers;
        BView* expected;
    };
    // Nothing has the focus at first, so the first Tab picks press. The fourth wraps from check to
    // press, and Shift-Tab wraps back the other way. The last step leaves the focus on other,
    // which the rest of the test relies on.
    const Step steps[] = {
        {0, press}, {0, other}, {0, check}, {0, press}, {B_SHIFT_KEY, check}, {B_SHIFT_KEY, other},
    };
    for (const Step& step : steps) {
        Key("\t", step.modifiers);
        EXPECT_EQ(Focus(), step.expected) << "after Tab with modifiers " << step.modifiers;
    }

    // Focused "other": its label is underlined in the navigation colour.
    auto markRow = [&](BButton* button) {
        Image image(vorn::test::Shoot(window, "focus"));
        window->Lock();
        BRect frame = button->Frame();
        window->Unlock();
        int blue = 0;
        for (int y = int(frame.top); y <= int(frame.bottom); y++)
            for (int x = int(frame.left); x <= int(frame.right); x++) {
                rgb_color c = image.At(x, y);
                // The comparison adds 1 for a strongly blue pixel and 0 otherwise. The thresholds
                // leave out the grey of the panel and dark label text.
                blue += c.blue > 200 && c.red < 60 && c.green < 60;
            }
        return blue;
    };
    EXPECT_GT(markRow(other), 10) << "the focus mark shows";
    EXPECT_EQ(markRow(press), 0);

    Key(" ");
    auto got = Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].what, kOther);
    Key("\n");
    got = Messages();
    ASSERT_EQ(got.size(), 1u) << "without a default button Enter uses the focused control";
    EXPECT_EQ(got[0].what, kOther);

    // Disabling the focused control takes its focus away.
    window->Lock();
    other->SetEnabled(false);
    EXPECT_EQ(window->CurrentFocus(), nullptr);
    window->Unlock();
}

TEST_F(ControlsTest, TheRemoteControlReadsTheControls)
{
    other->MakeDefault(true);
    check->SetValue(B_CONTROL_ON);
    check->SetEnabled(false);
    Show();
    window->Lock();
    press->MakeFocus(true);
    window->Unlock();
    // What the "views" command answers for the window.
    std::string json;
    display::Automate().WithAutomated(Id(), [&](display::AutomatedWindow* client) {
        json = client->DisplayDescribeViews(1'000'000).value_or("");
    });
    display::JsonValue views;
    ASSERT_TRUE(display::JsonValue::Parse(json, views)) << json;
    const display::JsonValue& children = views[0]["children"];
    ASSERT_EQ(children.Size(), 3u) << json;
    struct Expected
    {
        const char* className;
        const char* label;
        int value;
        bool enabled;
        bool focus;
    };
    const Expected expected[] = {
        {"BButton", "Press", 0, true, true},
        {"BButton", "Other", 0, true, false},
        {"BCheckBox", "Check me", 1, false, false},
    };
    for (size_t i = 0; i < 3; i++) {
        const display::JsonValue& view = children[i];
        EXPECT_EQ(view["class"].AsString(), expected[i].className) << i;
        EXPECT_EQ(view["label"].AsString(), expected[i].label) << i;
        EXPECT_EQ(view["value"].AsInt(), expected[i].value) << i;
        EXPECT_EQ(view["enabled"].AsBool(), expected[i].enabled) << i;
        EXPECT_EQ(view["focus"].AsBool(), expected[i].focus) << i;
    }
    EXPECT_TRUE(children[1]["default"].AsBool());
    EXPECT_FALSE(children[0]["default"].AsBool());
    EXPECT_FALSE(children[2].Has("default"));
}

// The leftmost and rightmost columns with ink darker than the panel.
std::pair<int, int> InkColumns(const Image& image, BRect frame)
{
    // Both stay -1 when no ink is found, which the caller tests before comparing positions.
    int left = -1, right = -1;
    for (int x = int(frame.left); x <= int(frame.right); x++)
        for (int y = int(frame.top); y <= int(frame.bottom); y++) {
            // 150 lies well under the panel's 216, so faint antialiased edges do not count as ink.
            if (image.At(x, y).red < 150) {
                if (left < 0)
                    left = x;
                // Columns are visited from left to right, so the last inked one remains. One dark
                // pixel settles a column, hence the break.
                right = x;
                break;
            }
        }
    return {left, right};
}

TEST(StringView, AlignmentPlacesTheText)
{
    struct Case
    {
        alignment align;
        const char* name;
    };
    const Case cases[] = {
        {B_ALIGN_LEFT, "left"}, {B_ALIGN_CENTER, "center"}, {B_ALIGN_RIGHT, "right"}};
    BWindow* window = new BWindow(BRect(0, 0, 239, 99), "Labels", B_TITLED_WINDOW, 0);
    std::vector<BStringView*> views;
    for (int i = 0; i < 3; i++) {
        views.push_back(
            new BStringView(BRect(20, 10 + 25 * i, 219, 25 + 25 * i), cases[i].name, "Wide Label"));
        views.back()->SetAlignment(cases[i].align);
        window->AddChild(views.back());
    }
    // Its own font: bold 11 measures wider than the plain default.
    float plainWidth = views[0]->StringWidth("Wide Label");
    views[0]->SetFont(be_bold_font, B_FONT_ALL);
    // The size is set after the font, because B_FONT_ALL takes over the size of the bold font too.
    views[0]->SetFontSize(11);
    EXPECT_GT(views[0]->StringWidth("Wide Label"), plainWidth);
    EXPECT_STREQ(views[1]->Text(), "Wide Label");
    window->Show();
    vorn::test::WaitIdle();
    Image image(vorn::test::Shoot(window, "alignment"));
    ASSERT_TRUE(image.Valid());

    for (int i = 0; i < 3; i++) {
        BRect frame = views[size_t(i)]->Frame();
        // Measured per view, since the first one uses a wider font than the others.
        float width = views[size_t(i)]->StringWidth("Wide Label");
        auto [left, right] = InkColumns(image, frame);
        ASSERT_GE(left, 0) << cases[i].name;
        // The frames span columns 20 to 219, 200 in all. For a width of 60 the text would start at
        // 20 when left-aligned, at 160 when right-aligned and at 90 when centred. The tolerance of
        // 2 below allows for the blank margins of glyphs and fractional widths.
        float expectedLeft = cases[i].align == B_ALIGN_LEFT    ? frame.left
                             : cases[i].align == B_ALIGN_RIGHT ? frame.right + 1 - width
                                                               : frame.left + (200 - width) / 2;
        EXPECT_NEAR(left, expectedLeft, 2) << cases[i].name;
        EXPECT_NEAR(right, expectedLeft + width - 1, 2) << cases[i].name;
        // The background is the panel colour.
        EXPECT_EQ(image.At(int(frame.left), int(frame.top)), rgb_color({216, 216, 216, 255}));
    }
    vorn::test::CloseWindow(window);
}

} // namespace
