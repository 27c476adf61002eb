// display-demo: a window with a few views, to try the screen and the remote
// control with. A click on the counter counts, the pointer over it shows a
// custom cursor, typing "b" beeps, closing the window ends the program.
#include <cstdio>
#include <mutex>

#include <AppDefs.h>
#include <Application.h>
#include <Beep.h>
#include <Cursor.h>
#include <Describers.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <View.h>
#include <Window.h>

namespace {

// The link cursor's picture: a pointing hand.
const uint8 kHandCursor[68] = {
    16,   1,    1,    2,    0x00, 0x00, 0x38, 0x00, 0x24, 0x00, 0x24, 0x00, 0x13, 0xe0,
    0x12, 0x5c, 0x09, 0x2a, 0x08, 0x01, 0x3c, 0x21, 0x4c, 0x71, 0x42, 0x71, 0x30, 0xf9,
    0x0c, 0xf9, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x38, 0x00, 0x3c, 0x00,
    0x3c, 0x00, 0x1f, 0xe0, 0x1f, 0xfc, 0x0f, 0xfe, 0x0f, 0xff, 0x3f, 0xff, 0x7f, 0xff,
    0x7f, 0xff, 0x3f, 0xff, 0x0f, 0xff, 0x03, 0xfe, 0x01, 0xf8, 0x00, 0x00};

class CounterView : public BView
{
public:
    CounterView(BRect frame)
        : BView(frame, "Counter", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE),
          cursor(kHandCursor)
    {
        SetViewColor(255, 255, 255);
        static std::once_flag registered;
        std::call_once(registered, [] {
            vorn::RegisterDescriber<CounterView>(
                {[](const CounterView& view, vorn::ViewRecord& record) {
                    record.text = view.Text();
                    record.value = view.clicks;
                }});
        });
    }

    void Draw(BRect) override
    {
        SetHighColor(0, 0, 0);
        StrokeRect(Bounds());
        SetHighColor(0, 0, 255);
        DrawString(Text(), BPoint(6, 16));
    }

    void MouseDown(BPoint) override
    {
        // The count goes up before Invalidate() asks for a redraw, so the Draw that follows shows
        // the new number.
        clicks++;
        printf("display-demo: clicked %d\n", clicks);
        Invalidate();
    }

    void MouseMoved(BPoint, uint32 transit, const BMessage*) override
    {
        // The cursor is set on the application, not on the view, so leaving has to put the
        // standard one back; moves inside the view change nothing.
        if (transit == B_ENTERED_VIEW)
            be_app->SetCursor(&cursor, true);
        else if (transit == B_EXITED_VIEW)
            be_app->SetCursor(B_HAND_CURSOR);
    }

    void KeyDown(const char* bytes, int32 numBytes) override
    {
        if (numBytes == 1 && bytes[0] == 'b')
            beep();
        // The base class gets the key in either case, so "b" beeps and is still handled there like
        // other keys.
        BView::KeyDown(bytes, numBytes);
    }

private:
    const char* Text() const
    {
        // The text goes into a buffer of the view, so the returned pointer shows the newest text
        // after another call. "Clicks: " takes 8 characters and an int at most 11, which with the
        // terminator makes 20 of the 32 bytes.
        snprintf(text, sizeof(text), "Clicks: %d", clicks);
        return text;
    }

    int clicks = 0;
    // Mutable because Text() fills it and is called from the const Describe().
    mutable char text[32];
    BCursor cursor;
};

class TitleView : public BView
{
public:
    TitleView(BRect frame) : BView(frame, "Title", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW)
    {
        SetViewColor(216, 216, 216);
        SetFont(be_bold_font);
        SetFontSize(12);
    }

    void Draw(BRect) override
    {
        SetHighColor(0, 0, 0);
        DrawString("Vorn display demo", BPoint(8, 18));
        // The font is view state and outlasts a Draw. The first string relies on the bold font
        // being set, so it is put back below for the next Draw.
        SetFont(be_plain_font);
        DrawString("antialiased text, 10 px DejaVu Sans", BPoint(8, 34));
        SetFont(be_bold_font);
        SetFontSize(12);
        SetHighColor(255, 0, 0);
        FillRect(BRect(260, 8, 279, 27));
        // With constant alpha the high colour's own alpha counts: 128 of 255 lets about half of
        // the red show where the squares overlap, from (270, 18) to (279, 27). The copy mode comes
        // back afterwards, or the next Draw would blend its text as well.
        SetDrawingMode(B_OP_ALPHA);
        SetBlendingMode(B_CONSTANT_ALPHA, B_ALPHA_OVERLAY);
        SetHighColor(0, 0, 255, 128);
        FillRect(BRect(270, 18, 289, 37));
        SetDrawingMode(B_OP_COPY);
    }
};

class DemoWindow : public BWindow
{
public:
    DemoWindow()
        : BWindow(BRect(100, 100, 419, 219), "Display Demo", B_TITLED_WINDOW,
                  B_NOT_RESIZABLE | B_NOT_ZOOMABLE)
    {
        AddChild(new TitleView(BRect(0, 0, 319, 49)));
        BView* counter = new CounterView(BRect(10, 60, 129, 85));
        AddChild(counter);
        // Keys go to the focus view, so without this "b" would not reach the counter. The view is
        // added first because focus belongs to a window.
        counter->MakeFocus(true);
    }

    bool QuitRequested() override
    {
        // Closing the window alone would leave the application's loop running; this message makes
        // Run() in main return.
        be_app->PostMessage(B_QUIT_REQUESTED);
        return true;
    }
};

} // namespace

int main()
{
    // The application object comes before the window, since it sets be_app, which the views and
    // the window use.
    BApplication app("application/x-vnd.vorn-display-demo");
    (new DemoWindow())->Show();
    app.Run();
    return 0;
}
