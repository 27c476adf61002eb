// The link view: link kinds, drawing, the pointer state machine driven as a
// person would through the screen, the menu, the clipboard, the warning
// alerts and drags dropped into a folder as bookmark and person files.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <Application.h>
#include <Clipboard.h>
#include <Json.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <RemoteControl.h>
#include <Roster.h>
#include <URLView.h>

#include "Program.h"
#include "TestDesktop.h"
#include "UiSupport.h"

namespace {

using Words = std::vector<std::string>;

// Opaque forms of the link, click and hover colours as they come out of a screenshot, and the grey
// given to the panel. The view's own defaults have other alpha values, so comparisons go by red,
// green and blue alone.
constexpr rgb_color kBlue = {0, 0, 255, 255};
constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kDarkBlue = {0, 0, 120, 255};
constexpr rgb_color kPanel = {216, 216, 216, 255};

// Colours are compared as text so that a failed EXPECT_EQ prints their components: kDarkBlue gives
// "(0, 0, 120)". Alpha is left out, as in Same().
std::string Name(rgb_color c)
{
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
           std::to_string(c.blue) + ")";
}

// Alpha is ignored, so the view's {0, 0, 255, 0} equals a screenshot pixel {0, 0, 255, 255}. A
// test that cares about alpha has to check it separately.
bool Same(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The remote control's answer to a request, parsed.
display::JsonValue Ask(const Words& words)
{
    // A reply that does not parse is recorded as a failure, but the caller carries on with
    // whatever is in the answer; a fatal assertion cannot be used in a function that returns a
    // value.
    display::JsonValue answer;
    EXPECT_TRUE(display::JsonValue::Parse(display::HandleRequest(display::Get(), words), answer));
    return answer;
}

TEST(URLViewKindsTest, SetURLClassifiesAndNormalises)
{
    struct Case
    {
        const char* url;
        bool email, web, ftp, enabled;
        const char* stored;
        const char* important;
    } cases[] = {
        {"http://vorn.example/", false, true, false, true, "http://vorn.example/",
         "http://vorn.example/"},
        {"file:///boot/home/x.html", false, true, false, true, "file:///boot/home/x.html",
         "file:///boot/home/x.html"},
        {"ftp://ftp.example/pub", false, false, true, true, "ftp://ftp.example/pub",
         "ftp://ftp.example/pub"},
        {"ann@example.org", true, false, false, true, "mailto:ann@example.org", "ann@example.org"},
        {"mailto:bo@example.org", true, false, false, true, "mailto:bo@example.org",
         "bo@example.org"},
        {"mailto:nobody", true, false, false, true, "mailto:nobody", "nobody"},
        // The web and FTP tests come before the "@" test.
        {"http://user@host/", false, true, false, true, "http://user@host/", "http://user@host/"},
        {"ftp://user@host/", false, false, true, true, "ftp://user@host/", "ftp://user@host/"},
        // No kind: other schemes, capitals, plain words, nothing.
        {"gopher://host/", false, false, false, false, "gopher://host/", "gopher://host/"},
        {"HTTP://HOST/", false, false, false, false, "HTTP://HOST/", "HTTP://HOST/"},
        {" http://x/", false, false, false, false, " http://x/", " http://x/"},
        {"word", false, false, false, false, "word", "word"},
        {"", false, false, false, false, "", ""},
        // Lengths in bytes: multi-byte characters come back whole.
        {"j\xc3\xb6rg@example.org", true, false, false, true, "mailto:j\xc3\xb6rg@example.org",
         "j\xc3\xb6rg@example.org"},
    };
    // The views never join a window, so the kind, the enabled state and the stored form must all
    // be settled once the constructor has taken the URL.
    for (auto& c : cases) {
        URLView view(BRect(0, 0, 100, 20), "link", "label", c.url);
        EXPECT_EQ(view.IsEmailLink(), c.email) << c.url;
        EXPECT_EQ(view.IsHTMLLink(), c.web) << c.url;
        EXPECT_EQ(view.IsFTPLink(), c.ftp) << c.url;
        EXPECT_EQ(view.IsEnabled(), c.enabled) << c.url;
        EXPECT_STREQ(view.URL(), c.stored) << c.url;
        EXPECT_STREQ(view.GetImportantURL().String(), c.important) << c.url;
    }

    // SetURL never enables a view again, and disables one of no kind.
    URLView view(BRect(0, 0, 100, 20), "link", "label", "word");
    // "word" has already disabled the view in its constructor, and a web address alone does not
    // undo that. Only the explicit SetEnabled(true) does, after which an FTP address leaves the
    // view enabled.
    view.SetURL("http://x/");
    EXPECT_FALSE(view.IsEnabled());
    view.SetEnabled(true);
    view.SetURL("ftp://x/");
    EXPECT_TRUE(view.IsEnabled());
    view.SetURL("news:x");
    EXPECT_FALSE(view.IsEnabled());
}

TEST(URLViewKindsTest, SettersStoreTheirValues)
{
    URLView view(BRect(0, 0, 100, 20), "link", "label", "http://x/");
    // Same() skips alpha, so the alpha of 0 needs a check of its own.
    EXPECT_TRUE(Same(view.Color(), {0, 0, 255, 0}) && view.Color().alpha == 0);
    EXPECT_TRUE(Same(view.ClickColor(), {255, 0, 0, 0}));
    EXPECT_TRUE(Same(view.HoverColor(), {0, 0, 120, 0}));
    EXPECT_TRUE(Same(view.DisabledColor(), {100, 100, 100, 0}));
    EXPECT_EQ(view.IconSize(), 16);
    EXPECT_EQ(view.UnderlineThickness(), 1);
    EXPECT_TRUE(view.IsDraggable());
    EXPECT_TRUE(view.IsHoverEnabled());

    // All twelve components differ, so a setter that mixed up two channels or wrote to another
    // colour would show.
    view.SetClickColor(1, 2, 3, 4);
    view.SetHoverColor(5, 6, 7, 8);
    view.SetColor(9, 10, 11, 12);
    EXPECT_TRUE(Same(view.ClickColor(), {1, 2, 3, 0}) && view.ClickColor().alpha == 4);
    EXPECT_TRUE(Same(view.HoverColor(), {5, 6, 7, 0}) && view.HoverColor().alpha == 8);
    EXPECT_TRUE(Same(view.Color(), {9, 10, 11, 0}) && view.Color().alpha == 12);
    view.SetIconSize(B_LARGE_ICON);
    EXPECT_EQ(view.IconSize(), 32);
    view.SetIconSize(B_MINI_ICON);
    EXPECT_EQ(view.IconSize(), 16);
    // A size that is neither mini nor large becomes 32. The view is at 16 just before, so this is
    // not merely the earlier size being kept.
    view.SetIconSize(icon_size(64));
    EXPECT_EQ(view.IconSize(), 32);

    // Adding a name twice keeps both entries in the order added; the second does not replace the
    // first.
    view.AddAttribute("META:name", "A");
    view.AddAttribute("META:name", "B");
    ASSERT_EQ(view.CountAttributes(), 2);
    EXPECT_STREQ(view.AttributeAt(1)->attributeValue.String(), "B");
}

// A link in a grey panel of a window on the headless screen, with a
// desktop whose preferred applications are recorded.
class URLViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application runs its loop on a thread of its own here, as the
        // cursor calls go through it.
        app = new BApplication("application/x-vnd.vorn-urlview-test");
        appThread = std::thread([this] { app->Run(); });
        // The cursor belongs to the shared display and not to this fixture, so one left by an
        // earlier test would make LinkCursor() true from the start.
        display::Get().SetCursor(nullptr);
        // A launch may be reported on a thread other than the test's, hence the lock. The status
        // is dropped: an attempt is recorded whether or not it succeeded.
        vorn::SetLaunchObserver([this](const char* type, const Words& command, status_t) {
            std::lock_guard guard(launchLock);
            launches.push_back({type, command});
        });
        // mkdtemp() writes the final name into its argument, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/vorn-drops-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        drops = pattern;
    }

    void TearDown() override
    {
        // The observer goes first because its lambda holds a pointer to this fixture. The window
        // is closed while the application still runs, and the application is deleted only after
        // the join, since its thread is inside app->Run() until then.
        vorn::SetLaunchObserver(nullptr);
        if (window)
            vorn::test::CloseWindow(window);
        vorn::test::WaitIdle();
        app->Quit();
        appThread.join();
        delete app;
        std::string command = "rm -rf '" + drops + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    // Left out of SetUp() on purpose of the tests that need a desktop without preferred
    // applications. The FTP entry has no name, so the menu falls back to "ftp" from "ftp.desktop".
    void SetHandlers()
    {
        // The menu names an application by its entry's Name, else by the
        // entry's file name.
        desktop.SetDefault("x-scheme-handler/http", "web.desktop", "", "Web Reader");
        desktop.SetDefault("x-scheme-handler/mailto", "mail.desktop", "", "Mail Writer");
        desktop.SetDefault("x-scheme-handler/ftp", "ftp.desktop", "", "");
    }

    // Builds the window, shows it and then measures the link. The configure callback runs before
    // the link is attached, so its settings are in place for the first drawing. Sets window, link,
    // textRect and underlineRow, which the pointer and screenshot helpers depend on, so call it
    // before them.
    URLView* Open(const char* label, const char* url,
                  const std::function<void(URLView*)>& configure = {})
    {
        window = new BWindow(BRect(100, 100, 459, 179), "Links", B_TITLED_WINDOW, 0);
        BView* panel = new BView(window->Bounds(), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
        panel->SetViewColor(kPanel);
        // The left top (10, 20) of this frame is repeated as plain numbers in At(), Underline()
        // and the pixel loops of the tests; moving the link means changing them all.
        link = new URLView(BRect(10, 20, 300, 40), "link", label, url);
        if (configure)
            configure(link);
        panel->AddChild(link);
        window->AddChild(panel);
        window->Show();
        vorn::test::WaitIdle();
        // The window's own thread uses the view too, so it is measured under the window's lock and
        // only after the first drawing has settled.
        window->Lock();
        textRect = link->GetTextRect();
        font_height metrics;
        link->GetFontHeight(&metrics);
        // Rounds to the nearest pixel row within the link. The frame is 20 high, so a descent of
        // 4.2 gives 20 - 4.2 + 0.5 = 16.3, which is row 16.
        underlineRow = int(std::floor(link->Bounds().Height() - metrics.descent + 0.5));
        window->Unlock();
        return link;
    }

    int32 Id() const { return window->ScreenId(); }
    // Window coordinates of a point of the link.
    BPoint At(BPoint where) const { return where + BPoint(10, 20); }
    BPoint Inside() const { return BPoint(textRect.left + 5, textRect.top + 4); }

    void Move(BPoint where)
    {
        ASSERT_EQ(display::Automate().MovePointer(Id(), At(where), 0), B_OK);
        vorn::test::WaitIdle();
    }
    void Down(BPoint where, uint32 buttons = B_PRIMARY_MOUSE_BUTTON)
    {
        ASSERT_EQ(display::Automate().PressPointer(Id(), At(where), buttons, 1, 0), B_OK);
        vorn::test::WaitIdle();
    }
    void Up(BPoint where)
    {
        ASSERT_EQ(display::Automate().ReleasePointer(Id(), At(where), 0), B_OK);
        vorn::test::WaitIdle();
    }

    // The colour of the underline's first row, a pixel in from its left.
    rgb_color Underline()
    {
        vorn::test::Image shot(vorn::test::Shoot(window, "urlview"));
        EXPECT_TRUE(shot.Valid());
        return shot.At(10 + 2, 20 + underlineRow);
    }
    bool LinkCursor()
    {
        auto cursor = display::Automate().Cursor();
        return cursor && cursor->hotX == 2 && cursor->hotY == 1 && cursor->width == 16;
    }
    std::vector<std::pair<std::string, Words>> Launches()
    {
        std::lock_guard guard(launchLock);
        return launches;
    }

    // Waits (at most five seconds) for a shown window with that title, or
    // any other than ours when the title is empty; 0 when none comes.
    int32 WaitForWindow(const std::string& title)
    {
        for (bigtime_t end = system_time() + 5'000'000; system_time() < end; snooze(10'000)) {
            for (auto& info : display::Automate().Windows()) {
                if (info.shown && info.id != Id() && (title.empty() || info.title == title))
                    return info.id;
            }
        }
        return 0;
    }
    bool WaitForWindowGone(int32 id)
    {
        for (bigtime_t end = system_time() + 5'000'000; system_time() < end; snooze(10'000)) {
            bool found = false;
            for (auto& info : display::Automate().Windows())
                found = found || (info.id == id && info.shown);
            if (!found)
                return true;
        }
        return false;
    }

    std::string Attribute(const std::string& path, const char* name)
    {
        char value[512];
        ssize_t size = getxattr(path.c_str(), name, value, sizeof(value));
        return size < 0 ? "<none>" : std::string(value, size_t(size));
    }

    vorn::test::TestDesktop desktop;
    BApplication* app = nullptr;
    std::thread appThread;
    // Null while no window is open. TearDown() closes whatever is set here, so a test that closes
    // the window itself must reset it to null or it would be closed twice.
    BWindow* window = nullptr;
    // Belongs to the window's view tree once Open() has attached it, and must not be used after
    // the window is closed.
    URLView* link = nullptr;
    // In the link's own coordinates, as is underlineRow; At() turns such points into window
    // coordinates.
    BRect textRect;
    int underlineRow = 0;
    std::string drops;
    // Guards launches, which the observer fills and the test reads and clears.
    std::mutex launchLock;
    // The type handed to the observer, such as "text/html", and the command with its arguments, in
    // the order reported.
    std::vector<std::pair<std::string, Words>> launches;
};

// Each colour change paints the label over itself without erasing; after
// any number of them the link looks exactly as it did at first.
TEST_F(URLViewTest, HoveringLeavesTheLabelAsItWas)
{
    Open("Vorn Home", "http://vorn.example/");
    std::string first = vorn::test::Shoot(window, "urlview-first");
    // Four rounds make eight colour changes. Soft glyph edges blended over themselves grow heavier
    // with each painting, so repeating makes even a slight build-up visible.
    for (int i = 0; i < 4; i++) {
        Move(Inside());
        Move(BPoint(textRect.right + 20, textRect.top + 4));
    }
    std::string after = vorn::test::Shoot(window, "urlview-after");
    vorn::test::Image before(first), now(after);
    ASSERT_TRUE(before.Valid() && now.Valid());
    ASSERT_EQ(before.Width(), now.Width());
    // Counts differing pixels over the whole window, not just the link, so that stray painting
    // outside the label is found as well.
    int differing = 0;
    for (int y = 0; y < before.Height(); y++)
        for (int x = 0; x < before.Width(); x++)
            differing += !Same(before.At(x, y), now.At(x, y));
    EXPECT_EQ(differing, 0) << first << " " << after;
}

TEST_F(URLViewTest, DrawsTheLabelUnderlinedInTheLinkColour)
{
    Open("Vorn Home", "http://vorn.example/", [](URLView* v) { v->SetUnderlineThickness(2); });
    vorn::test::Image shot(vorn::test::Shoot(window, "urlview-drawn"));
    ASSERT_TRUE(shot.Valid());
    window->Lock();
    float width = link->StringWidth(link->Text());
    window->Unlock();
    // The underline's last column in the window, at the text width less 2, rounded, plus the
    // link's left edge of 10. A width of 57.4 gives floor(55.9) = 55 and so column 65.
    int last = 10 + int(std::floor(width - 2 + 0.5));
    int row = 20 + underlineRow;
    // Probes the edges of the two-row line: blue at its left end and at the right end of its
    // second row, panel grey one column past the right end, one row below and one column to the
    // left.
    EXPECT_EQ(Name(shot.At(10, row)), Name(kBlue));
    EXPECT_EQ(Name(shot.At(last, row + 1)), Name(kBlue)) << "two rows, to w - 2";
    EXPECT_EQ(Name(shot.At(last + 1, row)), Name(kPanel));
    EXPECT_EQ(Name(shot.At(10, row + 2)), Name(kPanel));
    EXPECT_EQ(Name(shot.At(9, row)), Name(kPanel)) << "the view takes its parent's colour";

    // The hit area holds everything that was drawn.
    for (int y = 20; y <= 40; y++) {
        // Walks the link's whole frame, both borders included, and takes 10 and 20 off again
        // because textRect is in the link's coordinates.
        for (int x = 10; x <= 300; x++) {
            if (!Same(shot.At(x, y), kPanel)) {
                EXPECT_TRUE(textRect.Contains(BPoint(x - 10, y - 20))) << x << "," << y;
            }
        }
    }
}

TEST_F(URLViewTest, ALinkOfNoKindIsGreyWithoutUnderlineAndInert)
{
    // With preferred applications in place, the absence of a launch is due to the link itself and
    // not to a missing program.
    SetHandlers();
    Open("Nowhere", "gopher://nowhere/");
    EXPECT_EQ(Name(Underline()), Name(kPanel));
    vorn::test::Image shot(vorn::test::Shoot(window, "urlview-disabled"));
    bool grey = false;
    // Where a glyph has a fully covered pixel depends on the font, so a strip at the label's start
    // is searched. Soft edges are mixed with the panel colour and do not match; one exact pixel is
    // enough.
    for (int y = 20; y <= 40 && !grey; y++) {
        for (int x = 10; x <= 60; x++)
            grey = grey || Same(shot.At(x, y), {100, 100, 100, 255});
    }
    EXPECT_TRUE(grey) << "the label is drawn in the disabled colour";
    Move(Inside());
    EXPECT_FALSE(LinkCursor());
    Down(Inside());
    Up(Inside());
    EXPECT_EQ(Name(Underline()), Name(kPanel));
    EXPECT_TRUE(Launches().empty());
}

// One step of a pointer sequence and what shows after it.
struct Step
{
    enum Action
    {
        kMove,
        kDown,
        kUp
    } action;
    BPoint where; // relative to the text rectangle's left top
    // Used by kDown only. Move() and Up() take no buttons, so for those steps the value just shows
    // which button is held.
    uint32 buttons;
    // The colour of the underline, which stands for the state of the whole label.
    rgb_color colour;
    bool linkCursor;
};

struct Sequence
{
    const char* name;
    // Passed to SetDraggable() before the window shows the link.
    bool draggable;
    std::vector<Step> steps;
    // The total for the whole sequence, counted after its last step.
    size_t launches;
    // Whether the display still holds a drag after the last step. A drag outlives the release,
    // because the drop is a separate request.
    bool dragged;
};

TEST_F(URLViewTest, PointerSequences)
{
    SetHandlers();
    const BPoint in(5, 4);
    const BPoint outBelow(5, 30);  // below the view, over the panel
    const BPoint outRight(200, 4); // in the view, right of the text
    const Step::Action M = Step::kMove, D = Step::kDown, U = Step::kUp;
    std::vector<Sequence> sequences = {
        {"hover in, stay, leave the text, leave the view",
         true,
         {{M, in, 0, kDarkBlue, true},
          {M, in + BPoint(1, 0), 0, kDarkBlue, true},
          {M, outRight, 0, kBlue, false},
          {M, in, 0, kDarkBlue, true},
          {M, outBelow, 0, kBlue, false}},
         0,
         false},
        {"primary click launches and leaves the hover colour",
         true,
         {{M, in, 0, kDarkBlue, true}, {D, in, 1, kRed, true}, {U, in, 0, kDarkBlue, true}},
         1,
         false},
        {"tertiary click is a primary click",
         true,
         {{D, in, 4, kRed, true}, {U, in, 0, kDarkBlue, true}},
         1,
         false},
        {"primary and secondary together launch, no menu",
         true,
         {{D, in, 3, kRed, true}, {U, in, 0, kDarkBlue, true}},
         1,
         false},
        {"a move of exactly 10 pixels is no drag",
         true,
         {{D, in, 1, kRed, true},
          {M, in + BPoint(10, 0), 1, kRed, true},
          {M, in + BPoint(10, 0), 1, kRed, true},
          {U, in + BPoint(10, 0), 0, kDarkBlue, true}},
         1,
         false},
        {"10.5 pixels start a drag: normal colour, no launch",
         true,
         {{D, in, 1, kRed, true},
          {M, in + BPoint(10.5, 0), 1, kBlue, true},
          {U, in + BPoint(10.5, 0), 0, kDarkBlue, true}},
         0,
         true},
        {"leaving the text with the button held drags at once",
         true,
         {{D, in, 1, kRed, true}, {M, outRight, 1, kBlue, false}, {U, outRight, 0, kBlue, false}},
         0,
         true},
        {"not draggable: leave, come back, release inside launches",
         false,
         {{D, in, 1, kRed, true},
          {M, outRight, 1, kBlue, false},
          {M, in, 1, kRed, false},
          {U, in, 0, kDarkBlue, false}},
         1,
         false},
        {"not draggable: leave and release outside launches nothing",
         false,
         {{D, in, 1, kRed, true}, {M, outBelow, 1, kBlue, false}, {U, outBelow, 0, kBlue, false}},
         0,
         false},
        {"secondary release outside the text: no menu, no launch",
         false,
         {{D, in, 2, kRed, true}, {M, outRight, 2, kBlue, false}, {U, outRight, 0, kBlue, false}},
         0,
         false},
    };

    for (auto& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        Open("A rather long link label", "http://vorn.example/",
             [&](URLView* v) { v->SetDraggable(sequence.draggable); });
        // Start outside the view with the standard cursor.
        Move(BPoint(0, 50));
        for (size_t i = 0; i < sequence.steps.size(); i++) {
            const Step& step = sequence.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            BPoint where = textRect.LeftTop() + step.where;
            if (step.action == Step::kMove)
                Move(where);
            else if (step.action == Step::kDown)
                Down(where, step.buttons);
            else
                Up(where);
            EXPECT_EQ(Name(Underline()), Name(step.colour));
            EXPECT_EQ(LinkCursor(), step.linkCursor);
        }
        auto seen = Launches();
        EXPECT_EQ(seen.size(), sequence.launches);
        for (auto& launch : seen) {
            EXPECT_EQ(launch.first, "text/html");
            EXPECT_EQ(launch.second, (Words{desktop.Recorder(), "http://vorn.example/"}));
        }
        EXPECT_EQ(display::Get().CurrentDrag() != nullptr, sequence.dragged);
        // No other window (menu, alert) opened.
        for (auto& info : display::Automate().Windows())
            EXPECT_FALSE(info.shown && info.id != Id()) << info.title;

        window->Lock();
        EXPECT_FALSE(link->IsSelected() || link->IsDragging() || link->IsPopupRequested());
        window->Unlock();
        vorn::test::CloseWindow(window);
        window = nullptr;
        vorn::test::WaitIdle();
        if (auto drag = display::Get().CurrentDrag())
            display::Get().EndDrag(drag);
        std::lock_guard guard(launchLock);
        launches.clear();
    }
}

TEST_F(URLViewTest, AnInactiveWindowShowsNoHover)
{
    SetHandlers();
    Open("Vorn Home", "http://vorn.example/");
    Move(BPoint(0, 50));
    display::Get().Activate(Id(), false);
    vorn::test::WaitIdle();
    Move(Inside());
    EXPECT_EQ(Name(Underline()), Name(kBlue));
    EXPECT_FALSE(LinkCursor());

    // Losing activation while hovering restores the normal colour and the
    // standard cursor, which is the whole program's.
    display::Get().Activate(Id(), true);
    vorn::test::WaitIdle();
    // The pointer already rests at Inside(), so it goes one pixel further to give the link a new
    // move now that the window is active.
    Move(Inside() + BPoint(1, 0));
    EXPECT_EQ(Name(Underline()), Name(kDarkBlue));
    EXPECT_TRUE(LinkCursor());
    // No pointer move follows, so the loss of activation alone has to reset both the colour and
    // the cursor.
    display::Get().Activate(Id(), false);
    vorn::test::WaitIdle();
    EXPECT_EQ(Name(Underline()), Name(kBlue));
    EXPECT_FALSE(LinkCursor()) << "the link cursor stayed after the window lost activation";
}

TEST_F(URLViewTest, ALaunchStartsThePreferredApplication)
{
    SetHandlers();
    Open("Ann", "ann@example.org");
    Down(Inside());
    Up(Inside());
    // Two records are checked: the desktop's, which holds only the arguments the application
    // received and has to be waited for, and the observer's, which gives the type.
    ASSERT_TRUE(desktop.WaitForLaunches(1));
    // The whole target, "mailto:" included, as one argument.
    EXPECT_EQ(desktop.Launches()[0], (Words{"mailto:ann@example.org"}));
    ASSERT_EQ(Launches().size(), 1u);
    EXPECT_EQ(Launches()[0].first, "text/x-email");
}

TEST_F(URLViewTest, PopupItemsWithAndWithoutAPreferredApplication)
{
    struct Case
    {
        const char* url;
        const char* item;
        const char* type;
    } cases[] = {
        {"http://vorn.example/", "Open this link using Web Reader", "x-scheme-handler/http"},
        {"ann@example.org", "Send e-mail to this address using Mail Writer",
         "x-scheme-handler/mailto"},
        {"ftp://ftp.example/", "Connect to this server using ftp", "x-scheme-handler/ftp"},
    };
    // The first pass runs before SetHandlers(): without a preferred application the launch item is
    // left out and only the copy item remains.
    for (auto& c : cases) {
        URLView view(BRect(0, 0, 100, 20), "link", "label", c.url);
        // The caller owns the menu that CreatePopupMenu() returns.
        std::unique_ptr<BPopUpMenu> bare(view.CreatePopupMenu());
        ASSERT_EQ(bare->CountItems(), 1) << c.url;
        EXPECT_STREQ(bare->ItemAt(0)->Label(), "Copy this link to the clipboard");
        EXPECT_STREQ(bare->Name(), "URLView Popup");
    }
    SetHandlers();
    for (auto& c : cases) {
        URLView view(BRect(0, 0, 100, 20), "link", "label", c.url);
        std::unique_ptr<BPopUpMenu> menu(view.CreatePopupMenu());
        ASSERT_EQ(menu->CountItems(), 2) << c.url;
        EXPECT_STREQ(menu->ItemAt(0)->Label(), c.item);
        EXPECT_STREQ(menu->ItemAt(1)->Label(), "Copy this link to the clipboard");
        EXPECT_EQ(menu->ItemAt(0)->Message(), nullptr);
    }
    // A link of no kind that was enabled again offers the web item.
    URLView other(BRect(0, 0, 100, 20), "link", "label", "news:x");
    // The menu does not depend on the link being enabled: an address that is neither mail nor FTP
    // falls back to the web application.
    std::unique_ptr<BPopUpMenu> menu(other.CreatePopupMenu());
    ASSERT_EQ(menu->CountItems(), 2);
    EXPECT_STREQ(menu->ItemAt(0)->Label(), "Open this link using Web Reader");
}

TEST_F(URLViewTest, SecondaryClickMenuCopiesTheBareAddress)
{
    SetHandlers();
    Open("Ann", "ann@example.org");
    Down(Inside(), B_SECONDARY_MOUSE_BUTTON);
    EXPECT_EQ(Name(Underline()), Name(kRed));
    ASSERT_EQ(display::Automate().ReleasePointer(Id(), At(Inside()), 0), B_OK);
    int32 menuId = WaitForWindow("");
    ASSERT_NE(menuId, 0) << "the menu opens";
    display::JsonValue menus = Ask({"menus", std::to_string(menuId)});
    const display::JsonValue& items = menus["menus"][0]["items"];
    ASSERT_EQ(items.Size(), 2u);
    EXPECT_EQ(items[0]["label"].AsString(), "Send e-mail to this address using Mail Writer");
    EXPECT_EQ(items[1]["label"].AsString(), "Copy this link to the clipboard");

    display::JsonValue chosen =
        Ask({"menu", std::to_string(menuId), menus["menus"][0]["label"].AsString(),
             "Copy this link to the clipboard"});
    EXPECT_TRUE(chosen["ok"].AsBool());
    ASSERT_TRUE(WaitForWindowGone(menuId));
    vorn::test::WaitIdle();
    EXPECT_EQ(display::Get().Clipboard(), "ann@example.org");
    EXPECT_EQ(Ask({"clipboard"})["clipboard"].AsString(), "ann@example.org");
    EXPECT_TRUE(Launches().empty());

    BClipboard clipboard("system");
    ASSERT_TRUE(clipboard.Lock());
    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(clipboard.Data()->FindData("text/plain", B_MIME_TYPE, &data, &size), B_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)),
              std::string("ann@example.org", 16));
    clipboard.Unlock();
}

TEST_F(URLViewTest, MenuLaunchItemLaunches)
{
    SetHandlers();
    Open("Vorn Home", "http://vorn.example/");
    Down(Inside(), B_SECONDARY_MOUSE_BUTTON);
    ASSERT_EQ(display::Automate().ReleasePointer(Id(), At(Inside()), 0), B_OK);
    int32 menuId = WaitForWindow("");
    ASSERT_NE(menuId, 0);
    display::JsonValue menus = Ask({"menus", std::to_string(menuId)});
    Ask({"menu", std::to_string(menuId), menus["menus"][0]["label"].AsString(),
         "Open this link using Web Reader"});
    ASSERT_TRUE(WaitForWindowGone(menuId));
    vorn::test::WaitIdle();
    ASSERT_EQ(Launches().size(), 1u);
    EXPECT_EQ(Launches()[0].second, (Words{desktop.Recorder(), "http://vorn.example/"}));
}

TEST_F(URLViewTest, WithoutAPreferredApplicationTheWarningShows)
{
    struct Case
    {
        const char* url;
        const char* title;
        const char* text;
    } cases[] = {
        {"http://vorn.example/", "Web Browser Warning",
         "There is no web browser on your machine that is configured as the default program to "
         "view web pages."},
        {"ann@example.org", "E-mail Warning",
         "There is no e-mail program on your machine that is configured as the default program "
         "to send e-mail."},
        {"ftp://ftp.example/", "FTP Warning",
         "There is no FTP client on your machine that is configured as the default program to "
         "connect to an FTP server."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        Open("Link", c.url);
        Down(Inside());
        ASSERT_EQ(display::Automate().ReleasePointer(Id(), At(Inside()), 0), B_OK);
        int32 alertId = WaitForWindow(c.title);
        ASSERT_NE(alertId, 0) << "the warning opens";
        // The pointer is still over the link, whose window waits for the
        // alert: the cursor is the standard one.
        EXPECT_FALSE(LinkCursor()) << "the link cursor stayed over the alert";
        std::string views =
            display::HandleRequest(display::Get(), {"views", std::to_string(alertId)});
        EXPECT_NE(views.find(c.text), std::string::npos) << views;
        EXPECT_NE(views.find("\"Ok\""), std::string::npos) << views;
        Ask({"key", std::to_string(alertId), "Enter"});
        ASSERT_TRUE(WaitForWindowGone(alertId));
        vorn::test::WaitIdle();
        vorn::test::CloseWindow(window);
        window = nullptr;
        vorn::test::WaitIdle();
    }
}

TEST_F(URLViewTest, ABookmarkDragDropsAFileWithItsAttributes)
{
    SetHandlers();
    Open("Binary archive", "ftp://ftp.example/pub/app.zip",
         [](URLView* v) { v->AddAttribute("META:keyw", "Binary Download"); });
    Down(Inside());
    // 11 pixels is past the limit of 10, so the drag starts even if the pointer is still over the
    // text.
    Move(Inside() + BPoint(0, 11));

    display::JsonValue drag = Ask({"drag"});
    const display::JsonValue& fields = drag["drag"]["fields"];
    EXPECT_EQ(drag["drag"]["what"].AsString(), "MIME");
    struct Field
    {
        const char* name;
        const char* type;
        std::string value;
    } expected[] = {
        {"be:actions", "LONG", std::to_string(int32(B_COPY_TARGET))},
        {"be:types", "CSTR", "application/octet-stream"},
        {"be:filetypes", "CSTR", "application/x-vnd.Be-bookmark"},
        {"be:type_descriptions", "CSTR", "bookmark"},
        {"be:clip_name", "CSTR", "Vorn Download Bookmark"},
        {"be:url", "CSTR", "ftp://ftp.example/pub/app.zip"},
        {"text/plain", "MIME", "ftp://ftp.example/pub/app.zip"},
    };
    // The field count is a fatal check because the loop indexes the answer, and the loop also
    // fixes the order of the fields.
    ASSERT_EQ(fields.Size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); i++) {
        EXPECT_EQ(fields[i]["name"].AsString(), expected[i].name);
        EXPECT_EQ(fields[i]["type"].AsString(), expected[i].type);
        const display::JsonValue& value = fields[i]["values"][0];
        // Numbers are turned into text so that one column of the table can hold the expected value
        // of both the action code and the strings.
        EXPECT_EQ(value.GetType() == display::JsonValue::Type::Number
                      ? std::to_string(value.AsInt())
                      : value.AsString(),
                  expected[i].value)
            << expected[i].name;
    }
    // The address has 29 characters, so 30 bytes include the zero, which the parsed string above
    // does not show.
    EXPECT_EQ(fields[6]["sizes"][0].AsInt(), 30) << "the text with its terminating zero";
    // The image holds icon, gap and target; it is at least the icon high.
    window->Lock();
    float urlWidth = link->GetURLRect().Width();
    window->Unlock();
    // The icon's 16, a gap of 4 and the width of the address. A rectangle's width is right minus
    // left, one less than its pixels, hence the extra 1; the tolerance allows for rounding.
    EXPECT_NEAR(drag["image"][0].AsNumber(), urlWidth + 16 + 4 + 1, 1);
    EXPECT_GE(drag["image"][1].AsNumber(), 16);
    EXPECT_EQ(drag["window"].AsInt(), Id());
    std::string image = vorn::test::ShotPath("urlview-drag");
    // With a path the request also writes the drag image there, and it still answers with the
    // fields.
    EXPECT_TRUE(Ask({"drag", image})["drag"].Has("fields"));
    // Around the icon and the text the image is transparent.
    cairo_surface_t* png = cairo_image_surface_create_from_png(image.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // Cairo requires a flush before the pixels of a surface are read directly.
    cairo_surface_flush(png);
    int width = cairo_image_surface_get_width(png);
    // Rows are stride bytes apart, which may be more than the width needs. Each pixel is a 32-bit
    // word with alpha in its top byte.
    auto alphaAt = [&](int x, int y) {
        const uint8* row =
            cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
        return reinterpret_cast<const uint32*>(row)[x] >> 24;
    };
    EXPECT_EQ(alphaAt(width - 1, 0), 0u);
    // Column 18 lies in the gap of 4 between the icon, columns 0 to 15, and the text, which starts
    // at 20.
    EXPECT_EQ(alphaAt(16 + 2, 0), 0u);
    cairo_surface_destroy(png);

    Up(Inside() + BPoint(0, 11));
    // The release above left the drag pending; this request drops it into the folder under the
    // given name.
    display::JsonValue dropped = Ask({"drop", drops, "Binary archive"});
    ASSERT_TRUE(dropped["ok"].AsBool()) << display::HandleRequest(display::Get(), {"drag"});
    // The attributes are written after the drop has been answered, when the link handles the
    // message about it, so the file is looked at only once all is idle.
    vorn::test::WaitIdle();
    std::string path = drops + "/Binary archive";
    EXPECT_EQ(Attribute(path, "user.mime_type"), "application/x-vnd.Be-bookmark");
    // The META attributes are stored with their terminating zero, so the 14 characters of the
    // title make 15 bytes. The MIME type above is stored without one.
    EXPECT_EQ(Attribute(path, "user.META:title"), std::string("Binary archive", 15));
    EXPECT_EQ(Attribute(path, "user.META:url"), std::string("ftp://ftp.example/pub/app.zip", 30));
    EXPECT_EQ(Attribute(path, "user.META:keyw"), std::string("Binary Download", 16));
    EXPECT_TRUE(Launches().empty());

    // The drag is over; a second drop has nothing to drop.
    EXPECT_TRUE(Ask({"drag"})["drag"].IsNull());
    EXPECT_TRUE(Ask({"drop", drops, "again"}).Has("error"));
}

TEST_F(URLViewTest, APersonDragDropsAFileWhoseAttributesTheLinkOverrides)
{
    SetHandlers();
    Open("Ann Author", "ann@example.org", [](URLView* v) {
        // Differs from the label "Ann Author", so the file shows which of the two wins: the added
        // attribute does.
        v->AddAttribute("META:name", "Ann A. Author");
        v->AddAttribute("META:email", "ann@example.org");
        v->AddAttribute("META:url", "http://ann.example/");
        v->SetIconSize(B_LARGE_ICON);
    });
    Down(Inside());
    Move(Inside() + BPoint(0, 30)); // out of the text: a drag at once
    display::JsonValue drag = Ask({"drag"});
    const display::JsonValue& fields = drag["drag"]["fields"];
    // Without be:url the text/plain field moves from index 6 to index 5. The count is a fatal
    // check because the lines below index the fields.
    ASSERT_EQ(fields.Size(), 6u) << "no be:url for a person";
    EXPECT_EQ(fields[2]["values"][0].AsString(), "application/x-person");
    EXPECT_EQ(fields[3]["values"][0].AsString(), "person");
    EXPECT_EQ(fields[4]["values"][0].AsString(), "Ann Author");
    EXPECT_EQ(fields[5]["name"].AsString(), "text/plain");
    EXPECT_EQ(fields[5]["values"][0].AsString(), "ann@example.org");
    EXPECT_GE(drag["image"][1].AsNumber(), 32);
    Up(Inside() + BPoint(0, 30));

    // A folder that does not exist fails; nothing is written.
    EXPECT_TRUE(Ask({"drop", drops + "/missing", "Ann"}).Has("error"));
    // The failed drop before this one must leave the drag pending, or there would be nothing left
    // to drop here.
    ASSERT_TRUE(Ask({"drop", drops, "Ann Author"})["ok"].AsBool());
    vorn::test::WaitIdle();
    std::string path = drops + "/Ann Author";
    EXPECT_EQ(Attribute(path, "user.mime_type"), "application/x-person");
    // 13 characters and the zero. The name comes from the added attribute, although the file
    // itself is named after the label.
    EXPECT_EQ(Attribute(path, "user.META:name"), std::string("Ann A. Author", 14));
    EXPECT_EQ(Attribute(path, "user.META:email"), std::string("ann@example.org", 16));
    EXPECT_EQ(Attribute(path, "user.META:url"), std::string("http://ann.example/", 20));
}

// Drops into one folder never replace a file there: each takes the first
// free name of "NAME 2", "NAME 3" ..., with the link's attributes, and the
// person's own file of that name stays as it was.
TEST_F(URLViewTest, DropsIntoOneFolderEachTakeAFreeName)
{
    SetHandlers();
    Open("Vorn Home", "http://vorn.example/");
    const std::string own = drops + "/Vorn Home";
    FILE* file = fopen(own.c_str(), "w");
    ASSERT_TRUE(file);
    fputs("my notes\n", file);
    fclose(file);
    for (const char* name : {"Vorn Home 2", "Vorn Home 3"}) {
        SCOPED_TRACE(name);
        Down(Inside());
        Move(Inside() + BPoint(0, 30));
        Up(Inside() + BPoint(0, 30));
        display::JsonValue dropped = Ask({"drop", drops, "Vorn Home"});
        ASSERT_TRUE(dropped["ok"].AsBool()) << dropped["error"].AsString();
        EXPECT_EQ(dropped["path"].AsString(), drops + "/" + name);
        vorn::test::WaitIdle();
        EXPECT_EQ(Attribute(drops + "/" + name, "user.META:url"),
                  std::string("http://vorn.example/", 21));
    }
    char text[64] = {};
    file = fopen(own.c_str(), "r");
    ASSERT_TRUE(file);
    EXPECT_EQ(fread(text, 1, sizeof text - 1, file), 9u);
    fclose(file);
    EXPECT_STREQ(text, "my notes\n");
    EXPECT_EQ(Attribute(own, "user.META:url"), "<none>");
}

// This desktop's file managers open a file by its content: a dropped link
// is also a small web page that leads to its address (a mail to a person),
// which the desktop's handler for web pages opens. An address that could
// break out of the page is written as text.
TEST_F(URLViewTest, ADroppedLinkIsAPageThatLeadsToIt)
{
    SetHandlers();
    struct Case
    {
        const char* label;
        const char* url;
        const char* leadsTo; // the page's refresh, escaped
        const char* title;
    } cases[] = {
        {"Binary archive", "ftp://ftp.example/pub/app.zip", "ftp://ftp.example/pub/app.zip",
         "ftp://ftp.example/pub/app.zip"},
        {"Ann Author", "ann@example.org", "mailto:ann@example.org", "Ann Author"},
        {"Odd", "http://odd.example/\"><script>x</script>",
         "http://odd.example/&quot;&gt;&lt;script&gt;x&lt;/script&gt;",
         "http://odd.example/&quot;&gt;&lt;script&gt;x&lt;/script&gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Open(c.label, c.url);
        Down(Inside());
        Move(Inside() + BPoint(0, 30));
        Up(Inside() + BPoint(0, 30));
        display::JsonValue dropped = Ask({"drop", drops, c.label});
        ASSERT_TRUE(dropped["ok"].AsBool()) << dropped["error"].AsString();
        vorn::test::WaitIdle();
        const std::string path = drops + "/" + c.label;
        std::string page;
        if (FILE* file = fopen(path.c_str(), "r")) {
            char buffer[4096];
            size_t got;
            while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
                page.append(buffer, got);
            fclose(file);
        }
        EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u) << page;
        EXPECT_NE(page.find(std::string("<meta http-equiv=\"refresh\" content=\"0; url=") +
                            c.leadsTo + "\">"),
                  std::string::npos)
            << page;
        EXPECT_NE(page.find(std::string("<title>") + c.title + "</title>"), std::string::npos)
            << page;
        EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
        EXPECT_NE(Attribute(path, "user.mime_type"), "<none>");
        vorn::test::CloseWindow(window);
        window = nullptr;
    }

    // The desktop's handler for web pages is what opens such a file.
    if (vorn::test::FindProgram("gio").empty())
        GTEST_SKIP() << "gio is not installed (tools/deps installs it)";
    desktop.SetDefault("text/html", "pages.desktop");
    std::string command = "XDG_DATA_DIRS=/usr/share gio open '" + drops + "/Binary archive'";
    EXPECT_EQ(system(command.c_str()), 0);
    ASSERT_TRUE(desktop.WaitForLaunches(1));
    auto launches = desktop.Launches();
    ASSERT_EQ(launches.back().size(), 1u);
    EXPECT_NE(launches.back()[0].find("Binary"), std::string::npos) << launches.back()[0];
}

// A folder that cannot take the dropped file (no file can be made in
// /proc) fails the drop, and the person sees why in a warning.
TEST_F(URLViewTest, ADropTheFolderCannotTakeShowsAWarning)
{
    SetHandlers();
    Open("Vorn Home", "http://vorn.example/");
    Down(Inside());
    Move(Inside() + BPoint(0, 30));
    Up(Inside() + BPoint(0, 30));
    display::JsonValue dropped = Ask({"drop", "/proc", "Vorn Home"});
    EXPECT_NE(dropped["error"].AsString().find("cannot create /proc/Vorn Home"), std::string::npos)
        << dropped["error"].AsString();
    int32 alertId = WaitForWindow("Link not saved");
    ASSERT_NE(alertId, 0) << "the warning opens";
    std::string views = display::HandleRequest(display::Get(), {"views", std::to_string(alertId)});
    EXPECT_NE(views.find("The link could not be saved there: cannot create /proc/Vorn Home"),
              std::string::npos)
        << views;
    Ask({"key", std::to_string(alertId), "Enter"});
    ASSERT_TRUE(WaitForWindowGone(alertId));
}

TEST_F(URLViewTest, AReplyForAFileThatIsNotThereWritesNothing)
{
    Open("Vorn Home", "http://vorn.example/");
    // Imitates the message a drop target sends back once it has made the file, with the folder as
    // "directory" and the file's name as "name", but no such file exists.
    BMessage reply(B_COPY_TARGET);
    entry_ref folder(drops.c_str());
    reply.AddRef("directory", &folder);
    reply.AddString("name", "never made");
    BMessenger(link).SendMessage(&reply);
    // The second reply lacks the folder, so the link cannot form a path at all and has to ignore
    // it.
    BMessage incomplete(B_COPY_TARGET);
    incomplete.AddString("name", "no folder");
    BMessenger(link).SendMessage(&incomplete);
    vorn::test::WaitIdle();
    struct stat info;
    // stat() has to fail: attributes belong on a file the target has already made, and the link
    // must not create one itself.
    EXPECT_NE(stat((drops + "/never made").c_str(), &info), 0);
    // Reading the URL afterwards shows that the link handled both replies without being changed by
    // them.
    window->Lock();
    EXPECT_STREQ(link->URL(), "http://vorn.example/");
    window->Unlock();
}

} // namespace
