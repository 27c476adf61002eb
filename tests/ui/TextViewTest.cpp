// The text view: wrapping inside the text rectangle, selection with the
// pointer and copy, typing, scrolling; and a window with every control.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <Button.h>
#include <CheckBox.h>
#include <Font.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextView.h>

#include "UiSupport.h"

namespace {

using vorn::test::Image;

// Lays out text in a BTextView and checks it by asking the view for its lines, offsets and
// selection, and by sending pointer and key input through the display as a user would. The fixture
// gives its tests one window, not yet shown, with one view in it. Once the window is shown its own
// thread handles input, so a test sends events with the window unlocked, waits with WaitIdle, and
// then locks it to read the result. The layout tests need no window and check the view's line
// ranges against widths measured directly with its font.
class TextViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = new BWindow(BRect(100, 100, 359, 259), "Text", B_TITLED_WINDOW, 0);
        BRect frame(10, 10, 159, 69);
        // BRect edges are inclusive and Width() is right minus left: the frame gives 149, so the
        // text rectangle runs from 2 to 147, which is 146 pixels.
        text = new BTextView(frame, "text", BRect(2, 2, frame.Width() - 2, frame.Height() - 2),
                             B_FOLLOW_ALL, B_WILL_DRAW);
        window->AddChild(text);
    }
    void TearDown() override { vorn::test::CloseWindow(window); }

    int32 Id() const { return window->ScreenId(); }

    BWindow* window = nullptr;
    BTextView* text = nullptr;
};

TEST_F(TextViewTest, WrapsInsideTheTextRectAndKeepsItsText)
{
    const char* kLongWord = "AVeryLongWordWithoutAnySpaceThatCannotFitOnOneLineAtAll";
    const std::string paragraph =
        std::string("The notes of a package can be long enough to need several lines.\n\n") +
        kLongWord + " end";
    const int32 longWord = int32(paragraph.find(kLongWord));
    text->SetText(paragraph.c_str());
    EXPECT_EQ(std::string(text->Text()), paragraph);
    EXPECT_EQ(text->TextLength(), int32(paragraph.size()));

    float width = text->TextRect().Width() + 1;
    ASSERT_GT(text->CountLines(), 4);
    std::string joined;
    for (int32 i = 0; i < text->CountLines(); i++) {
        int32 start = text->OffsetAt(i);
        // On the last pass this asks for the line after the last one, which must give the text
        // length, or joined would lose the final line.
        int32 end = text->OffsetAt(i + 1);
        std::string line = paragraph.substr(size_t(start), size_t(end - start));
        joined += line;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\n'))
            line.pop_back();
        EXPECT_LE(text->StringWidth(line.c_str()), width) << "line " << i << ": " << line;
        // Words are not cut unless one is wider than the line.
        bool inLongWord = end > longWord && end < longWord + int32(strlen(kLongWord));
        if (!inLongWord && end < text->TextLength() && !line.empty()) {
            char last = paragraph[size_t(end - 1)];
            EXPECT_TRUE(last == ' ' || last == '\n') << "line " << i << " ends in a word: " << line;
        }
    }
    EXPECT_EQ(joined, paragraph) << "the lines cover the text exactly once";
    // The second newline is the only character of the empty line, and the long word starts right
    // after it.
    EXPECT_EQ(text->LineAt(int32(paragraph.find("\n\n")) + 1), text->LineAt(longWord) - 1)
        << "the empty paragraph is a line of its own";

    // The limit is the text rectangle, not the frame: a narrower one wraps more.
    int32 wide = text->CountLines();
    text->SetTextRect(BRect(2, 2, 60, 20));
    EXPECT_GT(text->CountLines(), wide);
    text->SetWordWrap(false);
    EXPECT_EQ(text->CountLines(), 3);
}

TEST_F(TextViewTest, ReadOnlyTextIgnoresTypingButSelectsAndCopies)
{
    text->SetText("alpha beta gamma");
    text->MakeEditable(false);
    EXPECT_FALSE(text->IsEditable());
    EXPECT_TRUE(text->IsSelectable());
    window->Show();
    vorn::test::WaitIdle();

    display::Automation screen = display::Automate();
    BPoint origin = text->Frame().LeftTop();
    // Drag from the start of "beta" to the end of it.
    BPoint from, to;
    window->Lock();
    from = origin + text->PointAt(6) + BPoint(1, 3);
    to = origin + text->PointAt(10) + BPoint(0, 3);
    window->Unlock();
    screen.PressPointer(Id(), from, B_PRIMARY_MOUSE_BUTTON, 1, 0);
    screen.MovePointer(Id(), to, 0);
    screen.ReleasePointer(Id(), to, 0);
    vorn::test::WaitIdle();
    int32 start = -1, finish = -1;
    window->Lock();
    text->GetSelection(&start, &finish);
    window->Unlock();
    EXPECT_EQ(start, 6);
    EXPECT_EQ(finish, 10);

    display::KeyEvent key;
    key.bytes = "x";
    screen.TypeKey(Id(), key);
    key.bytes = "c";
    key.modifiers = B_COMMAND_KEY;
    screen.TypeKey(Id(), key);
    vorn::test::WaitIdle();
    window->Lock();
    EXPECT_STREQ(text->Text(), "alpha beta gamma") << "not editable";
    window->Unlock();
    EXPECT_EQ(screen.Screen().Clipboard(), "beta");

    // Not selectable: a drag selects nothing and copy leaves the clipboard.
    window->Lock();
    text->MakeSelectable(false);
    text->GetSelection(&start, &finish);
    window->Unlock();
    EXPECT_EQ(start, finish);
    screen.PressPointer(Id(), origin + BPoint(3, 5), B_PRIMARY_MOUSE_BUTTON, 2, 0);
    screen.ReleasePointer(Id(), origin + BPoint(3, 5), 0);
    key.bytes = "a";
    screen.TypeKey(Id(), key);
    vorn::test::WaitIdle();
    window->Lock();
    text->GetSelection(&start, &finish);
    window->Unlock();
    EXPECT_EQ(start, finish);
}

TEST_F(TextViewTest, EditableTextTakesTyping)
{
    text->SetText("ac");
    window->Show();
    vorn::test::WaitIdle();
    window->Lock();
    text->MakeFocus(true);
    text->Select(1, 1);
    window->Unlock();
    display::KeyEvent key;
    for (const char* bytes : {"b", "\x08", "B", "\x1d", "!"}) { // Backspace, Right arrow
        key.bytes = bytes;
        display::Automate().TypeKey(Id(), key);
    }
    vorn::test::WaitIdle();
    window->Lock();
    EXPECT_STREQ(text->Text(), "aBc!");
    window->Unlock();
}

TEST_F(TextViewTest, ScrollsOverTheWholeText)
{
    std::string many;
    for (int i = 0; i < 30; i++)
        many += "line " + std::to_string(i) + "\n";
    text->SetText(many.c_str());
    text->MakeEditable(false);
    BRect data = text->ScrollableDataRect();
    // 31 lines (the last one empty) below an inset of 2, and 2 below them.
    EXPECT_EQ(data.top, 0);
    EXPECT_EQ(data.bottom, 2 + text->TextHeight(0, 30) + 2 - 1);
    window->Show();
    vorn::test::WaitIdle();

    window->Lock();
    text->MakeFocus(true);
    window->Unlock();
    display::KeyEvent key;
    key.bytes = std::string(1, char(B_END));
    display::Automate().TypeKey(Id(), key);
    vorn::test::WaitIdle();
    window->Lock();
    EXPECT_EQ(text->Bounds().bottom, data.bottom) << "End shows the last line";
    // A shorter text pulls the view back into it.
    text->SetText("short");
    EXPECT_EQ(text->Bounds().top, 0);
    window->Unlock();
}

// The lines of the text wrapped as the view has always wrapped it, one
// measurement of each candidate line: a line takes words while they fit, the
// spaces after a word stay on its line, and a word wider than the line is
// broken between characters. Slow, but plainly right.
std::vector<std::pair<int32, int32>> MeasuredLines(const BFont& font, const std::string& text,
                                                   float width)
{
    // Holds half-open byte ranges without their newlines. They come from the font's widths alone
    // and ask the view for nothing, so they can serve as an independent answer.
    std::vector<std::pair<int32, int32>> lines;
    auto wide = [&](int32 from, int32 to) {
        return font.StringWidth(text.data() + from, to - from) > width;
    };
    auto next = [&](int32 offset) {
        // Steps over UTF-8 continuation bytes (10xxxxxx) so that no break splits a character: from
        // the first byte of a two-byte letter it moves by 2. It always moves at least one byte,
        // which keeps the loops below advancing.
        do
            offset++;
        while (offset < int32(text.size()) && (uint8(text[size_t(offset)]) & 0xc0) == 0x80);
        return offset;
    };
    int32 length = int32(text.size());
    int32 start = 0;
    for (;;) {
        int32 end = int32(text.find('\n', size_t(start)));
        // With no newline left, find gives npos, which becomes -1 here. This also happens when
        // start equals length, so a text that ends in a newline gets a last, empty line:
        // "one\n\ntwo\n" gives 0-3, 4-4, 5-8 and 9-9.
        if (end < 0)
            end = length;
        int32 lineStart = start;
        while (wide(lineStart, end)) {
            // The end of the last word that fitted, with the spaces after it, is kept in fits. If
            // "ab cd" fits and "ab cd ef" does not, fits goes to 3 and then 6, so the line is 0-6
            // and the next starts at 6. Each word is measured before its spaces are added.
            int32 fits = lineStart, position = lineStart;
            while (position < end) {
                while (position < end && text[size_t(position)] != ' ')
                    position++;
                if (wide(lineStart, position))
                    break;
                while (position < end && text[size_t(position)] == ' ')
                    position++;
                fits = position;
            }
            // Not even the first word fitted. One character is taken unmeasured, so lineStart
            // moves on even if that character is wider than the line, and more are added while
            // they fit. A tab is no space here, so it is treated like a letter.
            if (fits == lineStart) {
                fits = next(lineStart);
                for (int32 after = next(fits); fits < end && !wide(lineStart, after);
                     after = next(after))
                    fits = after;
            }
            lines.push_back({lineStart, fits});
            // If the last words fit but the spaces after them do not, fits reaches end, and the
            // push after the loop adds an empty line there.
            lineStart = fits;
        }
        lines.push_back({lineStart, end});
        if (end >= length)
            break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::pair<int32, int32>> ViewLines(const BTextView& view)
{
    std::vector<std::pair<int32, int32>> lines;
    for (int32 i = 0; i < view.CountLines(); i++) {
        int32 end = view.OffsetAt(i + 1);
        // Takes the newline off, as MeasuredLines does. The last line is left alone: after a
        // closing newline it is empty and the byte before it belongs to the line above, so 9-9
        // would become 9-8.
        if (i + 1 < view.CountLines() && end > 0 && view.Text()[end - 1] == '\n')
            end--;
        lines.push_back({view.OffsetAt(i), end});
    }
    return lines;
}

std::string Repeated(const std::string& unit, size_t bytes, const std::string& head = "")
{
    std::string text = head;
    // Adds whole units only, so no character is cut and the result may fall short: three-byte
    // units stop at 10239 for a limit of 10240.
    while (text.size() + unit.size() <= bytes)
        text += unit;
    return text;
}

// The view wraps as the one-measurement-per-line rule does, at widths from a
// few characters to the package window's notes, for every kind of text.
TEST(TextViewLayout, WrapsAsEachLineMeasuresAlone)
{
    // Some literals are split because a hex escape takes in every hex digit that follows: joined
    // to "ber", the escape \xbc would also swallow the b and the e.
    const std::vector<std::string> texts = {
        "Fixes lost bytes on the serial ports at high speeds. Restart the system after "
        "installing. A beta: please report problems to the author, who reads them all.",
        "well-known hyphenated words, paths like /boot/home/config/settings and "
        "http://example.invalid/a/b, numbers 1,234.5 and 10%, \"quotes\", (brackets) -- and...",
        "\tAn indented line,\tand\ttabs\tinside it;\t\t\ttabs\tafter tabs\tand a\tword.",
        "  Two leading spaces, and    four spaces between words   that stay   at the ends.",
        "Words with trailing spaces that pass the width at the end of the paragraph      \n"
        "next",
        "\xc3\x89tendue \xc3\xa0 l'\xc3\xa9t\xc3\xa9: \xc3\xbc"
        "ber-na\xc3\xafve caf\xc3\xa9 "
        "fa\xc3\xa7"
        "ade \xe2\x80\x94 d\xc3\xa9j\xc3\xa0 vu; \xe6\xbc\xa2\xe5\xad\x97 "
        "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d and back.",
        "AVeryLongWordWithoutAnySpaceThatCannotFitOnOneLineAtAllAndMustBeBrokenBetweenItsChars"
        " then short words.",
        "one\n\ntwo\n",
        "bad \xff\xfe bytes \xc3 in \xe2\x82 words",
        "",
    };
    BTextView view(BRect(0, 0, 99, 99), "text", BRect(2, 2, 97, 97), B_FOLLOW_ALL, B_WILL_DRAW);
    BFont font;
    view.GetFont(&font);
    for (float width : {30.0f, 61.0f, 120.0f, 250.0f, 598.0f}) {
        // With inclusive edges, width 30 gives 2 to 31. From 120 on the rectangle is wider than
        // the 100-pixel view, and the lines must still follow the rectangle.
        view.SetTextRect(BRect(2, 2, 2 + width - 1, 97));
        for (const std::string& text : texts) {
            view.SetText(text.c_str());
            EXPECT_EQ(ViewLines(view), MeasuredLines(font, text, width))
                << "width " << width << ": " << text;
        }
    }
}

// Notes of one kind of character up to the notes limit: the lines cover the
// text, each one fits unless it is one character, and it ends where the next
// word or character would not fit. No line starts with a combining mark.
TEST(TextViewLayout, LaysOutLongTextsOfOneKind)
{
    const std::vector<std::string> texts = {
        Repeated("\t", 10240),
        Repeated("x", 10240),
        Repeated("\xcc\x81", 10240, "a"),
        Repeated("e\xcc\x81", 10240),
        Repeated("word\t", 10240),
        Repeated("Shows the load of every processor as a bar. A beta: please report it. ", 10240),
    };
    const float width = 598;
    BTextView view(BRect(5, 370, 606, 425), "NotesView", BRect(2, 2, width + 1, 53), B_FOLLOW_ALL,
                   B_WILL_DRAW);
    BFont font;
    view.GetFont(&font);
    auto measure = [&](const std::string& text, int32 from, int32 to) {
        return font.StringWidth(text.data() + from, to - from);
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 12));
        view.SetText(text.c_str());
        auto lines = ViewLines(view);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().first, 0);
        EXPECT_EQ(lines.back().second, int32(text.size()));
        for (size_t i = 0; i < lines.size(); i++) {
            auto [start, end] = lines[i];
            if (i > 0) {
                // These texts hold no newline, so each line must start exactly where the one
                // before ended; a gap or an overlap would be a lost or doubled byte.
                ASSERT_EQ(start, lines[i - 1].second) << "line " << i;
            }
            ASSERT_LT(start, end) << "line " << i;
            // The bytes cc 81 are the combining acute accent, which belongs to the character
            // before it. In the text of one "a" followed by accents, this rules out a break at
            // every character boundary after the "a".
            EXPECT_NE(text.compare(size_t(start), 2, "\xcc\x81"), 0) << "line " << i;
            int32 drawn = end;
            while (drawn > start && text[size_t(drawn - 1)] == ' ')
                drawn--;
            // Three bytes is the length of "e" with its accent. A line that short may pass the
            // width, because a character too wide for the line still needs a place.
            bool oneCharacter = end - start <= 3;
            if (!oneCharacter) {
                EXPECT_LE(measure(text, start, drawn), width) << "line " << i;
            }
            if (i + 1 == lines.size())
                continue;
            // What the next line starts with would not have fitted here.
            int32 more = end + 1;
            // A break beside a space lies between words, so the whole next word must have been too
            // wide. Any other break lies between characters, and there one more character must be
            // too wide.
            if (text[size_t(end - 1)] == ' ' || text[size_t(end)] == ' ') {
                while (more < int32(text.size()) && text[size_t(more)] != ' ')
                    more++;
            } else {
                // Takes in the accents and continuation bytes of the next character: for an
                // accented "e", more goes from end + 1 to end + 3.
                while (more < int32(text.size()) &&
                       (text.compare(size_t(more), 2, "\xcc\x81") == 0 ||
                        (uint8(text[size_t(more)]) & 0xc0) == 0x80))
                    more++;
            }
            // This measure keeps the line's trailing spaces, since they would stand between the
            // words if the next one had joined the line.
            EXPECT_GT(measure(text, start, more), width) << "line " << i;
        }
    }
}

// The notes of the package window: a read-only text view in a scroll view
// with a vertical bar that follows the text both ways.
TEST(TextViewScrolling, TheBarFollowsTheText)
{
    BWindow* window = new BWindow(BRect(0, 0, 639, 99), "Notes", B_TITLED_WINDOW, 0);
    BRect frame(5, 10, 606, 65);
    auto* notes =
        new BTextView(frame, "NotesView", BRect(2, 2, frame.Width() - 2, frame.Height() - 2),
                      B_FOLLOW_ALL, B_WILL_DRAW);
    notes->MakeEditable(false);
    auto* scroll =
        new BScrollView("ScrollView", notes, B_FOLLOW_ALL, 0, false, true, B_PLAIN_BORDER);
    window->AddChild(scroll);
    std::string many;
    for (int i = 0; i < 20; i++)
        many += "note line " + std::to_string(i) + "\n";
    notes->SetText(many.c_str());
    window->Show();
    vorn::test::WaitIdle();

    window->Lock();
    BScrollBar* bar = scroll->ScrollBar(B_VERTICAL);
    ASSERT_NE(bar, nullptr);
    float low = -1, high = -1;
    bar->GetRange(&low, &high);
    BRect data = notes->ScrollableDataRect();
    float visible = notes->Bounds().Height() + 1;
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, data.bottom - notes->Bounds().Height());
    EXPECT_NEAR(bar->Proportion(), visible / (data.Height() + 1), 0.01);

    bar->SetValue(30);
    EXPECT_EQ(notes->Bounds().top, 30) << "the bar scrolls the text";
    notes->MakeFocus(true);
    window->Unlock();

    display::KeyEvent key;
    key.bytes = std::string(1, char(B_END));
    display::Automate().TypeKey(window->ScreenId(), key);
    vorn::test::WaitIdle();
    window->Lock();
    EXPECT_EQ(bar->Value(), high) << "the text scrolled itself and the bar followed";
    notes->SetText("one line");
    bar->GetRange(&low, &high);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(bar->Value(), 0);
    window->Unlock();
    vorn::test::CloseWindow(window);
}

// Every control on one panel, for looking at.
TEST(Controls, ScreenshotOfEveryControl)
{
    BWindow* window = new BWindow(BRect(50, 50, 459, 289), "Every control", B_TITLED_WINDOW, 0);
    BView* panel = new BView(window->Bounds(), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
    panel->SetViewColor(216, 216, 216);
    window->AddChild(panel);
    auto* title = new BStringView(BRect(10, 5, 205, 20), "title", "Category:");
    title->SetFont(be_bold_font);
    title->SetFontSize(11);
    panel->AddChild(title);
    panel->AddChild(new BStringView(BRect(105, 5, 205, 20), "value", "development"));
    auto* right = new BStringView(BRect(210, 5, 400, 20), "right", "right aligned");
    right->SetAlignment(B_ALIGN_RIGHT);
    panel->AddChild(right);
    auto* on = new BCheckBox(BRect(10, 30, 400, 45), "on", "Checked and enabled", nullptr);
    on->SetValue(B_CONTROL_ON);
    panel->AddChild(on);
    auto* off = new BCheckBox(BRect(10, 50, 400, 65), "off",
                              "Use System Home (/boot/beos) rather than User Home", nullptr);
    panel->AddChild(off);
    auto* grey = new BCheckBox(BRect(10, 70, 400, 85), "grey", "Checked and disabled", nullptr);
    grey->SetValue(B_CONTROL_ON);
    grey->SetEnabled(false);
    panel->AddChild(grey);
    BRect frame(11, 96, 398 - B_V_SCROLL_BAR_WIDTH, 159);
    auto* notes = new BTextView(frame, "notes", BRect(2, 2, frame.Width() - 2, frame.Height() - 2),
                                B_FOLLOW_ALL, B_WILL_DRAW);
    notes->SetText("These notes wrap inside the text rectangle of the view; a selection is "
                   "shown in grey.\nA second paragraph starts on a line of its own.");
    notes->MakeEditable(false);
    notes->Select(6, 11);
    panel->AddChild(new BScrollView("scroll", notes, B_FOLLOW_ALL, 0, false, true, B_PLAIN_BORDER));
    auto* install = new BButton(BRect(10, 200, 110, 225), "install", "Install Binary", nullptr);
    auto* source = new BButton(BRect(120, 200, 220, 225), "source", "Source", nullptr);
    source->SetEnabled(false);
    auto* docs = new BButton(BRect(230, 200, 330, 225), "docs", "Install Docs", nullptr);
    auto* close = new BButton(BRect(340 - 40, 170, 400, 195), "close", "Close", nullptr);
    panel->AddChild(install);
    panel->AddChild(source);
    panel->AddChild(docs);
    panel->AddChild(close);
    close->MakeDefault(true);
    window->Show();
    vorn::test::WaitIdle();
    window->Lock();
    // The focus goes to a different button than the default one, so both marks can be seen in the
    // same picture.
    docs->MakeFocus(true);
    window->Unlock();
    vorn::test::WaitIdle();
    std::string path = vorn::test::Shoot(window, "every-control");
    printf("screenshot: %s\n", path.c_str());
    Image image(path);
    ASSERT_TRUE(image.Valid());
    // The notes' background is white, the panel grey.
    EXPECT_EQ(image.At(int(frame.right) - 3, int(frame.bottom) - 3),
              rgb_color({255, 255, 255, 255}));
    // The window is 410 by 240 and the controls end at x 400 and y 225, so this corner shows bare
    // panel.
    EXPECT_EQ(image.At(405, 235), rgb_color({216, 216, 216, 255}));
    vorn::test::CloseWindow(window);
}

} // namespace
