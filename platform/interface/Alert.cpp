// Alerts: the layout of the text and buttons, drawing, and Go() waiting on
// the alert's own thread.
#include <Alert.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include <Button.h>
#include <Describers.h>
#include <Display.h>
#include <Font.h>
#include <Json.h>
#include <Message.h>
#include <Utf8.h>
#include <View.h>

namespace {

// Builds a modal window with a text and up to three buttons and turns the person's answer into the
// number Go returns. The constructor creates the view and the buttons, then Layout wraps the text,
// sizes the window and places it. A button's message and a shortcut key both end in Choose, which
// records the answer in the AlertState, wakes Go and quits the window. Closing or destroying the
// window unanswered records -1. The state is shared and not a plain member because the window may
// be gone before Go has read the result.
constexpr float kUsualWidth = 310;
constexpr float kUsualButtonWidth = 75;
constexpr float kStripWidth = 30;
constexpr float kIconLeft = 18;
constexpr float kIconTop = 6;
constexpr float kIconSize = 32;
constexpr float kTextTop = 6;
constexpr float kMargin = 10;
// The default button's ring, inside every button's frame.
constexpr float kRing = 2;
constexpr float kButtonSpacing = 7;
constexpr float kLabelPadding = 24;
// What a button posts to the alert: "index".
constexpr uint32 kButtonChosen = FourCC('_', 'A', 'B', 'T');

// Rounded up to whole pixels so that rows do not drift: 9.3 + 2.4 + 0.5 gives 13.
float LineHeight(const BFont& font)
{
    font_height height;
    font.GetHeight(&height);
    return std::ceil(height.ascent + height.descent + height.leading);
}

// Breaks the text into lines no wider than width: at spaces where it can,
// inside a word that is wider than a whole line.
std::vector<std::string> WrapText(const std::string& text, const BFont& font, float width)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string paragraph =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string line;
        size_t i = 0;
        while (i < paragraph.size()) {
            size_t space = paragraph.find(' ', i);
            std::string word =
                paragraph.substr(i, space == std::string::npos ? std::string::npos : space - i);
            std::string candidate = line.empty() ? word : line + " " + word;
            if (font.StringWidth(candidate.c_str()) <= width) {
                line = candidate;
            } else {
                if (!line.empty())
                    lines.push_back(line);
                line.clear();
                // Too long for a line of its own: cut between characters,
                // never inside a UTF-8 sequence.
                while (font.StringWidth(word.c_str()) > width && word.size() > 1) {
                    size_t cut = word.size() - 1;
                    while (cut > 1 && (font.StringWidth(word.c_str(), int32(cut)) > width ||
                                       !vorn::utf8::IsCharacterStart(word, cut)))
                        cut--;
                    lines.push_back(word.substr(0, cut));
                    word = word.substr(cut);
                }
                line = word;
            }
            if (space == std::string::npos)
                break;
            i = space + 1;
        }
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

rgb_color Panel()
{
    return ui_color(B_PANEL_BACKGROUND_COLOR);
}

void DrawIcon(BView* view, alert_type type, BPoint at)
{
    // The shapes are given in a square of 32 pixels and moved to the icon's corner by these two
    // helpers.
    auto rect = [&](float l, float t, float r, float b) {
        return BRect(at.x + l, at.y + t, at.x + r, at.y + b);
    };
    auto point = [&](float x, float y) { return BPoint(at.x + x, at.y + y); };
    rgb_color outline{64, 64, 64, 255};
    switch (type) {
    case B_WARNING_ALERT:
        view->SetHighColor(255, 203, 0);
        view->FillTriangle(point(16, 1), point(31, 29), point(1, 29));
        // Drawn after the fill, which would otherwise cover the inner half of the lines.
        view->SetHighColor(outline);
        view->StrokeLine(point(16, 1), point(31, 29));
        view->StrokeLine(point(31, 29), point(1, 29));
        view->StrokeLine(point(1, 29), point(16, 1));
        view->SetHighColor(0, 0, 0);
        view->FillRect(rect(15, 10, 17, 21));
        view->FillRect(rect(15, 24, 17, 26));
        break;
    case B_STOP_ALERT:
        view->SetHighColor(200, 0, 0);
        // Two crossed rectangles and four corner triangles make up the octagon; the white bar goes
        // on top.
        view->FillRect(rect(9, 1, 22, 30));
        view->FillRect(rect(1, 9, 30, 22));
        view->FillTriangle(point(9, 1), point(9, 9), point(1, 9));
        view->FillTriangle(point(22, 1), point(30, 9), point(22, 9));
        view->FillTriangle(point(1, 22), point(9, 22), point(9, 30));
        view->FillTriangle(point(22, 22), point(30, 22), point(22, 30));
        view->SetHighColor(255, 255, 255);
        view->FillRect(rect(7, 14, 24, 17));
        break;
    case B_INFO_ALERT:
        view->SetHighColor(40, 90, 200);
        view->FillRect(rect(3, 3, 28, 28));
        view->SetHighColor(outline);
        view->StrokeRect(rect(2, 2, 29, 29));
        view->SetHighColor(255, 255, 255);
        view->FillRect(rect(14, 7, 17, 10));
        view->FillRect(rect(14, 13, 17, 24));
        break;
    case B_IDEA_ALERT:
        view->SetHighColor(255, 230, 80);
        view->FillRect(rect(9, 2, 22, 19));
        view->FillTriangle(point(9, 19), point(22, 19), point(16, 24));
        view->SetHighColor(outline);
        view->StrokeRect(rect(8, 1, 23, 19));
        view->SetHighColor(150, 150, 150);
        view->FillRect(rect(12, 22, 19, 28));
        break;
    case B_EMPTY_ALERT:
        break;
    }
}

} // namespace

// The answer, shared by the alert's thread and the one waiting in Go and guarded by the mutex.
// done changes from false to true once and result counts only after that, so the first answer
// stands.
struct AlertState
{
    std::mutex mutex;
    std::condition_variable chosen;
    bool done = false;
    int32 result = -1;
};

// The alert's background: the icon strip, the icon and the text.
class BAlert::AlertView : public BView
{
public:
    AlertView(BRect frame, alert_type type)
        : BView(frame, "AlertView", B_FOLLOW_ALL, B_WILL_DRAW), type(type)
    {
        SetViewColor(Panel());
        static std::once_flag registered;
        std::call_once(registered, [] {
            vorn::RegisterDescriber<AlertView>(
                {[](const AlertView& view, vorn::ViewRecord& record) {
                    record.role = vorn::ViewRole::Alert;
                    record.text = static_cast<const BAlert*>(view.Window())->Text();
                    display::JsonWriter out;
                    out.BeginArray();
                    for (const std::string& line : view.lines)
                        out.String(line);
                    out.EndArray();
                    record.AddJson("lines", out.Text());
                }});
        });
    }

    void Draw(BRect) override
    {
        if (type != B_EMPTY_ALERT) {
            SetHighColor(tint_color(Panel(), B_DARKEN_1_TINT));
            FillRect(BRect(0, 0, kStripWidth - 1, Bounds().bottom));
            DrawIcon(this, type, BPoint(kIconLeft, kIconTop));
        }
        font_height height;
        GetFontHeight(&height);
        SetHighColor(0, 0, 0);
        SetLowColor(Panel());
        for (size_t i = 0; i < lines.size(); i++) {
            // The first baseline is cut to a whole pixel and the rest follow in whole line
            // heights: top 6, ascent 9.6 and height 13 give 15, 28 and 41.
            float baseline = std::floor(textRect.top + height.ascent) + float(i) * lineHeight;
            DrawString(lines[i].c_str(), BPoint(textRect.left, baseline));
        }
    }

    alert_type type;
    // Filled in by BAlert::Layout together with textRect and lineHeight; until then there is no
    // text to draw.
    std::vector<std::string> lines;
    BRect textRect;
    float lineHeight = 0;
};

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : BWindow(BRect(0, 0, kUsualWidth - 1, 99), title, B_MODAL_WINDOW,
              B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE),
      text(text ? text : ""), type(type), state(std::make_shared<AlertState>())
{
    view = new AlertView(Bounds(), type);
    AddChild(view);
    std::vector<const char*> labels;
    for (const char* label : {button0, button1, button2}) {
        // The first null label ends the list, so a label after it gets no button.
        if (!label)
            break;
        labels.push_back(label);
    }
    for (size_t i = 0; i < labels.size(); i++) {
        auto* message = new BMessage(kButtonChosen);
        message->AddInt32("index", int32(i));
        auto* button = new BButton(BRect(0, 0, 10, 10), labels[i], labels[i], message,
                                   B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
        buttons.push_back(button);
        view->AddChild(button);
    }
    // The last button answers Enter.
    if (!buttons.empty())
        buttons.back()->MakeDefault(true);
    // One entry for each button, 0 for no key. SetShortcut relies on this size for its range
    // check.
    shortcuts.assign(buttons.size(), 0);
    // Comes after the buttons are made, since their labels decide the widths.
    Layout(width);
    if (!buttons.empty())
        buttons.back()->MakeFocus(true);
}

// Wakes a Go that is still waiting when the window goes unanswered; an answer already given is
// kept.
BAlert::~BAlert()
{
    std::lock_guard guard(state->mutex);
    if (!state->done) {
        state->done = true;
        state->result = -1;
        state->chosen.notify_all();
    }
}

void BAlert::Layout(button_width widthMode)
{
    BFont font;
    view->GetFont(&font);
    font_height height;
    font.GetHeight(&height);
    float buttonHeight = std::ceil(height.ascent + height.descent) + 14;

    std::vector<float> widths;
    float widest = 0;
    for (BButton* button : buttons) {
        float width = std::ceil(button->StringWidth(button->Label())) + kLabelPadding;
        widths.push_back(width);
        widest = std::max(widest, width);
    }
    // With the usual width a label of 40 pixels gives 64 with padding and is raised to 75, while
    // one of 60 keeps its 84. From the widest, all buttons get the largest width; otherwise each
    // keeps its own.
    for (float& width : widths) {
        if (widthMode == B_WIDTH_AS_USUAL)
            width = std::max(width, kUsualButtonWidth);
        else if (widthMode == B_WIDTH_FROM_WIDEST)
            width = widest;
    }
    float textLeft = type == B_EMPTY_ALERT ? kMargin : 55;
    float buttonsWidth = 0;
    for (float width : widths)
        buttonsWidth += width;
    // One gap fewer than there are buttons. The max keeps the unsigned subtraction from wrapping
    // round when there are none.
    buttonsWidth += kButtonSpacing * float(std::max<size_t>(1, widths.size()) - 1);
    // The buttons may reach beside the icon strip, below the icon.
    float buttonsLeft = type == B_EMPTY_ALERT ? kMargin : kStripWidth + kMargin;
    // The ring is part of a button's frame, so the frames reach 2 pixels into the margin on both
    // sides. Three buttons of 110 with an icon need 40 + 344 + 10 - 4 = 390 pixels.
    float windowWidth = std::max(kUsualWidth, buttonsLeft + buttonsWidth + kMargin - 2 * kRing);

    float textWidth = windowWidth - textLeft - kMargin;
    view->lines = WrapText(text, font, textWidth);
    view->lineHeight = LineHeight(font);
    float textBottom = kTextTop + view->lineHeight * float(view->lines.size());
    view->textRect = BRect(textLeft, kTextTop, textLeft + textWidth - 1, textBottom - 1);
    float contentBottom = textBottom;
    // A short text must not pull the buttons up into the icon: one line of 13 ends at 19, the icon
    // at 38, so the buttons start at 48.
    if (type != B_EMPTY_ALERT)
        contentBottom = std::max(contentBottom, kIconTop + kIconSize);
    float buttonsTop = contentBottom + 12 - kRing;
    float windowHeight = buttonsTop + buttonHeight + kMargin - kRing;

    // A frame's width and height are one less than its count of pixels, here as in the button
    // sizes below.
    ResizeTo(windowWidth - 1, windowHeight - 1);
    float right = windowWidth - kMargin + kRing;
    // Placed from the right edge leftwards, so the last button, the default one, ends up at the
    // far right.
    for (size_t i = buttons.size(); i-- > 0;) {
        float left = right - widths[i];
        buttons[i]->MoveTo(left, buttonsTop);
        buttons[i]->ResizeTo(widths[i] - 1, buttonHeight - 1);
        right = left - kButtonSpacing;
    }
    // Centred across the screen, in its upper part.
    BRect screen = display::Get().ScreenFrame();
    MoveTo(std::floor(screen.left + (screen.Width() - windowWidth) / 2),
           std::floor(screen.top + screen.Height() / 4));
}

int32 BAlert::Go()
{
    // A copy of its own, because the window may be deleted once an answer is given; nothing after
    // the wait touches the alert itself.
    std::shared_ptr<AlertState> keep = state;
    Show();
    std::unique_lock lock(keep->mutex);
    // The condition covers an answer that came before the wait began as well as a wake-up without
    // one.
    keep->chosen.wait(lock, [&] { return keep->done; });
    return keep->result;
}

void BAlert::Choose(int32 index)
{
    {
        // The lock ends with this block, before Quit: the destructor takes the same mutex, and a
        // thread cannot lock it twice.
        std::lock_guard guard(state->mutex);
        // A second answer, such as another click still in the queue, changes nothing.
        if (state->done)
            return;
        state->done = true;
        state->result = index;
    }
    state->chosen.notify_all();
    // From the alert's own thread: it goes once this message is handled.
    Quit();
}

bool BAlert::HandleKey(const char* bytes)
{
    // Only keys of a single byte can be shortcuts; a longer UTF-8 character is left to the views.
    if (!bytes || !bytes[0] || bytes[1] || buttons.empty())
        return false;
    for (size_t i = 0; i < shortcuts.size(); i++) {
        // Entries of 0 are skipped. The match is exact, so 'y' does not answer to 'Y', and of two
        // buttons with the same key the first wins.
        if (shortcuts[i] && shortcuts[i] == bytes[0]) {
            Choose(int32(i));
            return true;
        }
    }
    return false;
}

void BAlert::SetShortcut(int32 index, char key)
{
    // An index outside the buttons is ignored, and a key of 0 removes the shortcut.
    if (index >= 0 && size_t(index) < shortcuts.size())
        shortcuts[size_t(index)] = key;
}

char BAlert::Shortcut(int32 index) const
{
    // Gives 0 for an unknown index too, the same as for a button without a key.
    if (index < 0 || size_t(index) >= shortcuts.size())
        return 0;
    return shortcuts[size_t(index)];
}

bool BAlert::QuitRequested()
{
    // Closed without a button: Go gives -1.
    {
        std::lock_guard guard(state->mutex);
        // An answer already recorded by Choose is not overwritten by the closing that follows it.
        if (!state->done) {
            state->done = true;
            state->result = -1;
        }
    }
    state->chosen.notify_all();
    return true;
}

void BAlert::MessageReceived(BMessage* message)
{
    if (message->what == kButtonChosen) {
        // A message without an index counts as -1, the same as closing the alert.
        Choose(message->GetInt32("index", -1));
        return;
    }
    BWindow::MessageReceived(message);
}

// A key that matches a shortcut is used up here, so neither the focused button nor the default one
// acts on it as well. A message without "bytes" yields an empty string, which HandleKey turns
// down.
void BAlert::DispatchMessage(BMessage* message, BHandler* target)
{
    // The buttons' own keys come before any view sees the key.
    if (message->what == B_KEY_DOWN && HandleKey(message->GetString("bytes", "")))
        return;
    BWindow::DispatchMessage(message, target);
}
