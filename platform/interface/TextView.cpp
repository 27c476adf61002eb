// BTextView: layout in wrapped lines, drawing, selection with the pointer
// and the keys, copying, simple editing and scrolling.
#include <TextView.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <AccessEvents.h>
#include <Clipboard.h>
#include <FontFace.h>
#include <Message.h>
#include <Renderer.h>
#include <TypeConstants.h>
#include <Utf8.h>
#include <Window.h>

namespace {

bool IsWordByte(char byte)
{
    // Bytes from 0x80 up belong to multi-byte characters and count as word bytes, so a word is
    // never cut inside one. The cast matters: isalnum is undefined for a negative char.
    return std::isalnum(uint8(byte)) || uint8(byte) >= 0x80 || byte == '_';
}

} // namespace

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
                     uint32 flags)
    : BTextView(frame, name, textRect, nullptr, nullptr, resizingMode, flags)
{
}

// Adds B_FRAME_EVENTS to whatever flags the caller gives, because FrameResized() has to run to
// keep the scroll range right. A null font or colour leaves the default.
BTextView::BTextView(BRect frame, const char* name, BRect textRect, const BFont* font,
                     const rgb_color* color, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags | B_FRAME_EVENTS)
{
    SetViewColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
    SetLowColor(ViewColor());
    SetHighColor(color ? *color : ui_color(B_DOCUMENT_TEXT_COLOR));
    // Calls the base version, as the override would lay the text out before the text rectangle is
    // set; SetTextRect() below does the first layout.
    if (font)
        BView::SetFont(font);
    SetTextRect(textRect);
}

BTextView::~BTextView() = default;

void BTextView::SetText(const char* newText, const text_run_array* runs)
{
    SetText(newText, newText ? int32(strlen(newText)) : 0, runs);
}

void BTextView::SetText(const char* newText, int32 length, const text_run_array*)
{
    text.clear();
    if (newText && length > 0)
        text.assign(newText, strnlen(newText, size_t(length)));
    selectionStart = selectionEnd = 0;
    tracking = false;
    Layout();
    ScrollTo(Bounds().left, 0);
    Changed();
    vorn::access::Tell(vorn::access::Change::Text, Window(), this);
}

void BTextView::Insert(const char* bytes, const text_run_array*)
{
    if (!bytes)
        return;
    // Erases directly instead of calling Delete(), so replacing a selection takes one layout and
    // one redraw, both done by InsertText(). An empty string therefore still removes the
    // selection.
    int32 start = selectionStart;
    if (selectionEnd > selectionStart)
        text.erase(size_t(selectionStart), size_t(selectionEnd - selectionStart));
    selectionStart = selectionEnd = start;
    InsertText(start, bytes, int32(strlen(bytes)));
}

void BTextView::Insert(int32 offset, const char* bytes, int32 length, const text_run_array*)
{
    if (!bytes || length <= 0)
        return;
    InsertText(std::clamp(offset, int32(0), TextLength()), bytes, length);
}

void BTextView::InsertText(int32 offset, const char* bytes, int32 length)
{
    size_t count = strnlen(bytes, size_t(length));
    text.insert(size_t(offset), bytes, count);
    // The selection moves with the text after the insertion point.
    if (selectionStart >= offset)
        selectionStart += int32(count);
    if (selectionEnd >= offset)
        selectionEnd += int32(count);
    Layout();
    Changed();
    vorn::access::Tell(vorn::access::Change::Text, Window(), this);
}

void BTextView::Delete()
{
    Delete(selectionStart, selectionEnd);
}

void BTextView::Delete(int32 start, int32 finish)
{
    start = std::clamp(start, int32(0), TextLength());
    finish = std::clamp(finish, start, TextLength());
    if (finish == start)
        return;
    text.erase(size_t(start), size_t(finish - start));
    auto shift = [&](int32& offset) {
        if (offset >= finish)
            offset -= finish - start;
        else if (offset > start)
            offset = start;
    };
    shift(selectionStart);
    shift(selectionEnd);
    Layout();
    Changed();
    vorn::access::Tell(vorn::access::Change::Text, Window(), this);
}

void BTextView::SetTextRect(BRect rect)
{
    textRect = rect;
    // Measured once, against the bounds at the time of the call: a bounds height of 99 and a
    // rectangle bottom of 95 keep 4 pixels below the text. Later resizing does not change it.
    bottomInset = std::max(0.0f, Bounds().Height() - rect.bottom);
    Layout();
    Changed();
}

void BTextView::SetWordWrap(bool wrap)
{
    if (wrap == wordWrap)
        return;
    wordWrap = wrap;
    Layout();
    Changed();
}

void BTextView::MakeEditable(bool nowEditable)
{
    editable = nowEditable;
    // The caret is drawn only while editable, so it has to appear or vanish now.
    Invalidate();
}

void BTextView::MakeSelectable(bool nowSelectable)
{
    selectable = nowSelectable;
    if (!selectable) {
        // Without this the next pointer move of a drag would select again.
        tracking = false;
        SetSelection(selectionStart, selectionStart);
    }
}

void BTextView::SetAlignment(alignment flag)
{
    align = flag;
    Invalidate();
}

void BTextView::Select(int32 start, int32 finish)
{
    start = std::clamp(start, int32(0), TextLength());
    finish = std::clamp(finish, start, TextLength());
    // Inside a character, the selection takes all of it.
    if (!vorn::utf8::IsCharacterStart(text, size_t(start)))
        start = int32(vorn::utf8::PreviousCharacter(text, size_t(start)));
    if (!vorn::utf8::IsCharacterStart(text, size_t(finish)))
        finish = int32(vorn::utf8::NextCharacter(text, size_t(finish)));
    SetSelection(start, finish);
}

void BTextView::SelectAll()
{
    Select(0, TextLength());
}

void BTextView::GetSelection(int32* start, int32* finish) const
{
    if (start)
        *start = selectionStart;
    if (finish)
        *finish = selectionEnd;
}

void BTextView::SetSelection(int32 start, int32 finish)
{
    if (start == selectionStart && finish == selectionEnd)
        return;
    selectionStart = start;
    selectionEnd = finish;
    Invalidate();
    vorn::access::Tell(vorn::access::Change::Caret, Window(), this);
}

void BTextView::Copy()
{
    // An empty selection leaves the clipboard's contents alone. Once the lock is taken, every path
    // below reaches Unlock().
    if (selectionEnd <= selectionStart || !be_clipboard || !be_clipboard->Lock())
        return;
    be_clipboard->Clear();
    if (BMessage* data = be_clipboard->Data()) {
        data->AddData("text/plain", B_MIME_TYPE, text.data() + selectionStart,
                      selectionEnd - selectionStart);
        be_clipboard->Commit();
    }
    be_clipboard->Unlock();
}

// Without wrapping a line is a paragraph; with it the renderer wraps the
// text to the width of the text rectangle in one pass over it.
void BTextView::Layout()
{
    lines.clear();
    if (wordWrap) {
        BFont font;
        GetFont(&font);
        // Width() is right minus left, one less than the pixels covered, so a rectangle from 4 to
        // 95 wraps at 92.
        for (const display::TextLine& line :
             display::WrapText(vorn::FaceOf(font), text.data(), TextLength(), textRect.Width() + 1))
            lines.push_back({line.start, line.end});
        return;
    }
    int32 length = TextLength();
    int32 start = 0;
    for (;;) {
        int32 paragraphEnd = start;
        while (paragraphEnd < length && text[size_t(paragraphEnd)] != '\n')
            paragraphEnd++;
        // An empty last paragraph gets a line too, giving the caret a place after a final newline:
        // an empty text has one line, and "a" with a newline has two, 0 to 1 and 2 to 2.
        lines.push_back({start, paragraphEnd});
        if (paragraphEnd >= length)
            break;
        start = paragraphEnd + 1;
    }
}

// After a change of the text or of the layout: redraw, keep the scroll
// position inside the text and tell the scroll bars.
void BTextView::Changed()
{
    Invalidate();
    if (Bounds().top > MaxScroll())
        ScrollTo(Bounds().left, MaxScroll());
    UpdateScrollBars();
}

int32 BTextView::NextCharacter(int32 offset) const
{
    return int32(vorn::utf8::NextCharacter(text, size_t(std::max(offset, int32(0)))));
}

int32 BTextView::PreviousCharacter(int32 offset) const
{
    return offset <= 0 ? 0 : int32(vorn::utf8::PreviousCharacter(text, size_t(offset)));
}

// Looks at the byte before the offset while WordEnd() looks at the one on it, so offset 3 in "foo
// bar" still yields "foo". Between two non-word bytes both return the offset itself and the range
// is empty.
int32 BTextView::WordStart(int32 offset) const
{
    while (offset > 0 && IsWordByte(text[size_t(offset - 1)]))
        offset--;
    return offset;
}

int32 BTextView::WordEnd(int32 offset) const
{
    while (offset < TextLength() && IsWordByte(text[size_t(offset)]))
        offset++;
    return offset;
}

float BTextView::LineHeight(int32) const
{
    font_height height;
    GetFontHeight(&height);
    // Rounded up so that lines start whole pixels apart. The line number is ignored, as one font
    // serves the whole text.
    return std::ceil(height.ascent + height.descent + height.leading);
}

float BTextView::TextHeight(int32 startLine, int32 endLine) const
{
    startLine = std::max(startLine, int32(0));
    endLine = std::min(endLine, CountLines() - 1);
    if (endLine < startLine)
        return 0;
    return LineHeight() * float(endLine - startLine + 1);
}

float BTextView::Baseline(int32 line) const
{
    font_height height;
    GetFontHeight(&height);
    return textRect.top + LineHeight() * float(line) + std::ceil(height.ascent) - 1;
}

float BTextView::LineWidth(const Line& line) const
{
    return StringWidth(text.data() + line.start, line.end - line.start);
}

float BTextView::LineLeft(const Line& line) const
{
    if (align == B_ALIGN_LEFT)
        return textRect.left;
    // Trailing spaces of a wrapped line do not count for the alignment.
    int32 end = line.end;
    while (end > line.start && text[size_t(end - 1)] == ' ')
        end--;
    // In a rectangle from 0 to 99 a text 40 wide leaves 60 free: right alignment starts it at 60,
    // centring at 30.
    float free = textRect.Width() + 1 - StringWidth(text.data() + line.start, end - line.start);
    return std::floor(textRect.left + (align == B_ALIGN_RIGHT ? free : free / 2));
}

float BTextView::OffsetX(const Line& line, int32 offset) const
{
    // Bytes between the drawn end and the next line, such as the newline, take the x of the line's
    // end.
    offset = std::clamp(offset, line.start, line.end);
    return LineLeft(line) + StringWidth(text.data() + line.start, offset - line.start);
}

int32 BTextView::LineAt(int32 offset) const
{
    // Searching from the last line makes an offset at a wrap point belong to the lower line, where
    // that character is drawn.
    for (int32 i = CountLines() - 1; i > 0; i--) {
        if (offset >= lines[size_t(i)].start)
            return i;
    }
    return 0;
}

int32 BTextView::LineAt(BPoint point) const
{
    float row = std::floor((point.y - textRect.top) / LineHeight());
    // Clamped while still a float, so a point far outside cannot overflow the cast; it gives the
    // first or last line instead.
    return int32(std::clamp(row, 0.0f, float(CountLines() - 1)));
}

int32 BTextView::OffsetAt(int32 line) const
{
    if (line < 0)
        return 0;
    // Lets callers use OffsetAt(line + 1) as the end of any line, the last one included.
    if (line >= CountLines())
        return TextLength();
    return lines[size_t(line)].start;
}

int32 BTextView::OffsetAt(BPoint point) const
{
    if (point.y < textRect.top)
        return 0;
    if (point.y >= textRect.top + TextHeight(0, CountLines() - 1))
        return TextLength();
    const Line& line = lines[size_t(LineAt(point))];
    int32 best = line.start;
    float bestDistance = std::fabs(point.x - OffsetX(line, line.start));
    // Walks the character edges while the distance shrinks: with edges at 0, 8 and 16, x = 11
    // gives distances 11, 3 and 5 and picks the second. The test against best ends the loop at the
    // end of the text, where NextCharacter() stops advancing.
    for (int32 offset = NextCharacter(line.start); offset <= line.end && offset > best;
         offset = NextCharacter(offset)) {
        float distance = std::fabs(point.x - OffsetX(line, offset));
        if (distance > bestDistance)
            break;
        best = offset;
        bestDistance = distance;
        if (offset == line.end)
            break;
    }
    return best;
}

BPoint BTextView::PointAt(int32 offset, float* height) const
{
    int32 index = LineAt(offset);
    if (height)
        *height = LineHeight();
    return BPoint(OffsetX(lines[size_t(index)], offset),
                  textRect.top + LineHeight() * float(index));
}

BRect BTextView::ScrollableDataRect() const
{
    BRect bounds = Bounds();
    // A top of 4, ten lines of 15 and an inset of 4 end at 157; with a bounds height of 99 that
    // allows 58 pixels of scrolling. A text shorter than the view takes the view's height, which
    // makes MaxScroll() zero.
    float bottom = textRect.top + TextHeight(0, CountLines() - 1) + bottomInset - 1;
    return BRect(0, 0, bounds.Width(), std::max(bottom, bounds.Height()));
}

float BTextView::MaxScroll() const
{
    return std::max(0.0f, ScrollableDataRect().bottom - Bounds().Height());
}

void BTextView::ScrollClamped(float y)
{
    // Rounding keeps the text on whole pixels.
    y = std::clamp(std::round(y), 0.0f, MaxScroll());
    if (y == Bounds().top)
        return;
    ScrollTo(Bounds().left, y);
    UpdateScrollBars();
}

void BTextView::ScrollToOffset(int32 offset)
{
    float height;
    BPoint point = PointAt(offset, &height);
    BRect bounds = Bounds();
    // A line above the view is brought down to the text rectangle's inset, so the first line
    // scrolls to exactly 0. A line below comes up far enough to keep the bottom inset visible
    // under it.
    if (point.y < bounds.top)
        ScrollClamped(point.y - textRect.top);
    else if (point.y + height - 1 > bounds.bottom)
        ScrollClamped(point.y + height - 1 + bottomInset - bounds.Height());
}

void BTextView::ScrollToSelection()
{
    ScrollToOffset(selectionStart);
}

void BTextView::AttachedToWindow()
{
    UpdateScrollBars();
}

void BTextView::Draw(BRect updateRect)
{
    float lineHeight = LineHeight();
    // Only the lines touching the update rectangle are drawn.
    int32 first = LineAt(BPoint(0, updateRect.top));
    int32 last = LineAt(BPoint(0, updateRect.bottom));
    // The high colour is where the text colour is kept, so it must be put back after each
    // highlight, or the next Draw() would take the highlight for the text colour.
    rgb_color textColor = HighColor();
    rgb_color highlight = tint_color(ViewColor(), B_HIGHLIGHT_BACKGROUND_TINT);
    bool hasSelection = selectionEnd > selectionStart;
    for (int32 i = first; i <= last && i < CountLines(); i++) {
        const Line& line = lines[size_t(i)];
        float top = textRect.top + lineHeight * float(i);
        // Reaches to the next line's start, past the drawn end, so that a selected newline can be
        // noticed.
        int32 lineFinish = i + 1 < CountLines() ? lines[size_t(i + 1)].start : TextLength();
        int32 from = std::max(selectionStart, line.start);
        int32 to = std::min(selectionEnd, lineFinish);
        if (hasSelection && from < to) {
            float left = OffsetX(line, from);
            // A selected newline takes the rest of the line.
            float right = to > line.end ? textRect.right : OffsetX(line, to) - 1;
            if (right >= left) {
                SetHighColor(highlight);
                FillRect(BRect(left, top, right, top + lineHeight - 1));
            }
        }
        SetHighColor(textColor);
        if (line.end > line.start)
            DrawString(text.data() + line.start, line.end - line.start,
                       BPoint(LineLeft(line), Baseline(i)));
    }
    SetHighColor(textColor);
    // The caret depends on focus, window activation and an empty selection, which is why changes
    // of each invalidate the view.
    if (editable && !hasSelection && IsFocus() && Window() && Window()->IsActive()) {
        float height;
        BPoint caret = PointAt(selectionStart, &height);
        StrokeLine(caret, BPoint(caret.x, caret.y + height - 1));
    }
}

void BTextView::MouseDown(BPoint where)
{
    if (!selectable && !editable)
        return;
    // A view that is editable but not selectable takes the focus and leaves its caret where it
    // was.
    MakeFocus(true);
    if (!selectable)
        return;
    int32 clicks = 1;
    int32 modifiers = 0;
    if (BMessage* current = Window()->CurrentMessage()) {
        current->FindInt32("clicks", &clicks);
        current->FindInt32("modifiers", &modifiers);
    }
    int32 offset = OffsetAt(where);
    // Further clicks count as a third, so they keep selecting lines.
    clickUnit = std::clamp(clicks, int32(1), int32(3));
    if (clickUnit == 2) {
        anchorStart = WordStart(offset);
        anchorEnd = WordEnd(offset);
    } else if (clickUnit == 3) {
        // The unit is a line as laid out, not a paragraph, and includes its newline.
        int32 line = LineAt(offset);
        anchorStart = OffsetAt(line);
        anchorEnd = OffsetAt(line + 1);
    } else if (uint32(modifiers) & B_SHIFT_KEY) {
        // The end to keep is the one away from the click: with 5 to 10 selected, a click at 3
        // anchors at 10 and selects 3 to 10, and one at 12 anchors at 5 and selects 5 to 12.
        anchorStart = anchorEnd = offset < selectionStart ? selectionEnd : selectionStart;
    } else {
        anchorStart = anchorEnd = offset;
    }
    tracking = true;
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
    // Applies the press through the same code as a drag; tracking must already be set, or the call
    // returns at once.
    MouseMoved(where, B_INSIDE_VIEW, nullptr);
}

void BTextView::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!tracking)
        return;
    // Past the top or bottom edge the view follows the pointer.
    BRect bounds = Bounds();
    // The step equals the distance past the edge, so a pointer farther out scrolls faster: 11
    // pixels below the bottom moves the view down 11.
    if (where.y < bounds.top)
        ScrollClamped(where.y);
    else if (where.y > bounds.bottom)
        ScrollClamped(bounds.top + (where.y - bounds.bottom));
    int32 offset = OffsetAt(where);
    int32 start = std::min(anchorStart, offset);
    int32 finish = std::max(anchorEnd, offset);
    if (clickUnit == 2) {
        // The unit first clicked stays selected whichever way the drag goes: with the word at 4 to
        // 8 as anchor, moving into a word at 0 to 3 selects 0 to 8.
        start = std::min(anchorStart, WordStart(offset));
        finish = std::max(anchorEnd, WordEnd(offset));
    } else if (clickUnit == 3) {
        int32 line = LineAt(offset);
        start = std::min(anchorStart, OffsetAt(line));
        finish = std::max(anchorEnd, OffsetAt(line + 1));
    }
    SetSelection(start, finish);
}

void BTextView::MouseUp(BPoint where)
{
    if (!tracking)
        return;
    // Takes in the release point, and so has to come before tracking is cleared.
    MouseMoved(where, B_INSIDE_VIEW, nullptr);
    tracking = false;
}

void BTextView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes < 1)
        return;
    int32 modifiers = 0;
    if (BMessage* current = Window() ? Window()->CurrentMessage() : nullptr)
        current->FindInt32("modifiers", &modifiers);
    char key = bytes[0];
    // Command combinations end here, so none of them types a character. Copying and selecting all
    // work in a read-only view too.
    if (uint32(modifiers) & B_COMMAND_KEY) {
        if (numBytes == 1 && (key == 'c' || key == 'C') && selectable)
            Copy();
        else if (numBytes == 1 && (key == 'a' || key == 'A') && selectable)
            SelectAll();
        return;
    }
    float lineHeight = LineHeight();
    if (!editable) {
        BRect bounds = Bounds();
        switch (key) {
        case B_UP_ARROW:
            ScrollClamped(bounds.top - lineHeight);
            return;
        case B_DOWN_ARROW:
            ScrollClamped(bounds.top + lineHeight);
            return;
        case B_PAGE_UP:
            // A page is the view's height less one line, which stays visible for reading on: a
            // height of 99 and lines of 15 move 85.
            ScrollClamped(bounds.top - (bounds.Height() + 1 - lineHeight));
            return;
        case B_PAGE_DOWN:
            ScrollClamped(bounds.top + (bounds.Height() + 1 - lineHeight));
            return;
        case B_HOME:
            ScrollClamped(0);
            return;
        case B_END:
            ScrollClamped(MaxScroll());
            return;
        default:
            BView::KeyDown(bytes, numBytes);
            return;
        }
    }
    switch (key) {
    case B_BACKSPACE:
        // At the start of the text the previous character is offset 0 itself, so the range is
        // empty and nothing is deleted.
        if (selectionEnd == selectionStart)
            Delete(PreviousCharacter(selectionStart), selectionStart);
        else
            Delete();
        break;
    case B_DELETE:
        if (selectionEnd == selectionStart)
            Delete(selectionStart, NextCharacter(selectionStart));
        else
            Delete();
        break;
    case B_LEFT_ARROW: {
        // With a selection the arrow only collapses it to the near end; the caret moves by a
        // character otherwise.
        int32 to =
            selectionEnd > selectionStart ? selectionStart : PreviousCharacter(selectionStart);
        SetSelection(to, to);
        break;
    }
    case B_RIGHT_ARROW: {
        int32 to = selectionEnd > selectionStart ? selectionEnd : NextCharacter(selectionEnd);
        SetSelection(to, to);
        break;
    }
    case B_UP_ARROW:
    case B_DOWN_ARROW: {
        BPoint point = PointAt(selectionStart);
        // The point starts at the top of the caret's line, so these steps land in the middle of
        // the line above or below: with a height of 16 and a top of 32, at 24 or 56.
        point.y += key == B_UP_ARROW ? -lineHeight / 2 : lineHeight * 1.5f;
        int32 to = point.y < textRect.top ? 0 : OffsetAt(point);
        SetSelection(to, to);
        break;
    }
    // Swallowed here, so that their codes are not inserted as text.
    case B_HOME:
    case B_END:
    case B_PAGE_UP:
    case B_PAGE_DOWN:
    case B_ESCAPE:
    case B_INSERT:
    case B_FUNCTION_KEY:
        break;
    default:
        // The cast lets the lead bytes of multi-byte characters through, which would be negative
        // as a signed char.
        if (uint8(key) >= 0x20 || key == B_ENTER || key == B_TAB) {
            // Insert() looks for a terminating null, but the key's bytes come with a count; the
            // string supplies one.
            Insert(std::string(bytes, size_t(numBytes)).c_str());
        }
        break;
    }
    ScrollToSelection();
}

void BTextView::MakeFocus(bool focus)
{
    BView::MakeFocus(focus);
    if (editable)
        Invalidate();
}

void BTextView::WindowActivated(bool)
{
    if (IsFocus() && editable)
        Invalidate();
}

void BTextView::FrameResized(float, float)
{
    // Wrapping depends on the text rectangle and not on the bounds, so no new layout is needed;
    // only the scroll range changes.
    Changed();
}

void BTextView::SetFont(const BFont* font, uint32 mask)
{
    BView::SetFont(font, mask);
    // Character widths decide where lines wrap, so the line table is out of date after a font
    // change.
    Layout();
    Changed();
}

void BTextView::GetPreferredSize(float* width, float* height)
{
    BView::GetPreferredSize(width, height);
}
