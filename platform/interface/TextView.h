// A text view: a text laid out in lines of the view's font inside the text
// rectangle, wrapped at word boundaries to its width. The text rectangle's
// top, left and right are kept; the text runs on below its bottom as far as
// it needs, and a scroll bar targeting the view scrolls over all of it.
//
// Scrolling works with BScrollBar through vorn::Scrollable: the data
// rectangle runs from the top of the bounds to the last line plus the inset
// below the text rectangle, and every change of the text, the layout or of
// the view's own scrolling (keys, a drag past an edge) tells the bars.
//
// While selectable, the pointer selects (a double click a word, a triple
// click a line, Shift extends) and Command-C copies the selection to the
// system clipboard as "text/plain"; Command-A selects everything. While
// editable, typing replaces the selection.
#pragma once

#include <string>
#include <vector>

#include <ScrollBar.h>
#include <View.h>

// Style runs; the view keeps one font and colour for the whole text and
// ignores any runs it is given.
struct text_run_array;

class BTextView : public BView, public vorn::Scrollable
{
public:
    // textRect is in the view's own coordinates.
    BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
    BTextView(BRect frame, const char* name, BRect textRect, const BFont* font,
              const rgb_color* color, uint32 resizingMode, uint32 flags);
    ~BTextView() override;

    // Replaces the whole text; the selection goes to the start and the view
    // scrolls back to the top.
    void SetText(const char* text, const text_run_array* runs = nullptr);
    void SetText(const char* text, int32 length, const text_run_array* runs = nullptr);
    const char* Text() const { return text.c_str(); }
    int32 TextLength() const { return int32(text.size()); }
    // Inserts at the selection (replacing it) or at an offset.
    void Insert(const char* text, const text_run_array* runs = nullptr);
    void Insert(int32 offset, const char* text, int32 length, const text_run_array* runs = nullptr);
    // Deletes the selection, or the bytes from start up to finish.
    void Delete();
    void Delete(int32 start, int32 finish);

    void SetTextRect(BRect rect);
    BRect TextRect() const { return textRect; }
    void SetWordWrap(bool wrap);
    bool DoesWordWrap() const { return wordWrap; }
    void MakeEditable(bool editable = true);
    bool IsEditable() const { return editable; }
    // A view that is not selectable loses its selection.
    void MakeSelectable(bool selectable = true);
    bool IsSelectable() const { return selectable; }
    void SetAlignment(alignment flag);
    alignment Alignment() const { return align; }

    // Offsets are byte offsets into the text, kept on character boundaries.
    void Select(int32 start, int32 finish);
    void SelectAll();
    void GetSelection(int32* start, int32* finish) const;
    // Copies the selection to the system clipboard.
    void Copy();

    int32 CountLines() const { return int32(lines.size()); }
    int32 CurrentLine() const { return LineAt(selectionStart); }
    int32 LineAt(int32 offset) const;
    int32 LineAt(BPoint point) const;
    // The first byte of a line.
    int32 OffsetAt(int32 line) const;
    // The offset nearest to a point.
    int32 OffsetAt(BPoint point) const;
    // The top left of the character at the offset, and the line's height.
    BPoint PointAt(int32 offset, float* height = nullptr) const;
    float LineHeight(int32 line = 0) const;
    // The height of the lines from startLine to endLine, both included.
    float TextHeight(int32 startLine, int32 endLine) const;
    void ScrollToOffset(int32 offset);
    void ScrollToSelection();

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;
    void WindowActivated(bool active) override;
    void FrameResized(float width, float height) override;
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;
    void GetPreferredSize(float* width, float* height) override;

    BRect ScrollableDataRect() const override;

private:
    struct Line
    {
        int32 start;
        // End of what is drawn: before the newline that ends the line.
        int32 end;
    };

    void Layout();
    void Changed();
    float LineWidth(const Line& line) const;
    float LineLeft(const Line& line) const;
    float Baseline(int32 line) const;
    // x within the line's text of the offset.
    float OffsetX(const Line& line, int32 offset) const;
    int32 NextCharacter(int32 offset) const;
    int32 PreviousCharacter(int32 offset) const;
    int32 WordStart(int32 offset) const;
    int32 WordEnd(int32 offset) const;
    void SetSelection(int32 start, int32 finish);
    void ScrollClamped(float y);
    float MaxScroll() const;
    void InsertText(int32 offset, const char* bytes, int32 length);

    std::string text;
    BRect textRect;
    // The space kept below the text, taken from the text rectangle given.
    float bottomInset = 0;
    std::vector<Line> lines;
    bool wordWrap = true;
    bool editable = true;
    bool selectable = true;
    alignment align = B_ALIGN_LEFT;

    int32 selectionStart = 0;
    int32 selectionEnd = 0;
    // While the pointer selects: the press's offset and what a double or
    // triple click took as its unit.
    bool tracking = false;
    int32 anchorStart = 0;
    int32 anchorEnd = 0;
    int32 clickUnit = 1;
};
