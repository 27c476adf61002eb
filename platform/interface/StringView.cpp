// BStringView: a label drawn in the view's font and alignment.
#include <StringView.h>

#include <cmath>

#include <AccessEvents.h>
// Keeps one string and draws it in a single call, with the pen position worked out afresh from the
// bounds, alignment and font at each draw. No measurement is stored, so the setters just keep
// their value and invalidate.
BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags), text(text ? text : "")
{
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    SetLowColor(ViewColor());
}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* newText)
{
    std::string replacement = newText ? newText : "";
    if (replacement == text)
        return;
    text = replacement;
    Invalidate();
    vorn::access::Tell(vorn::access::Change::Name, Window(), this);
}

void BStringView::SetAlignment(alignment flag)
{
    if (flag == align)
        return;
    align = flag;
    Invalidate();
}

void BStringView::SetFont(const BFont* font, uint32 mask)
{
    BView::SetFont(font, mask);
    Invalidate();
}

void BStringView::AttachedToWindow()
{
    if (!Parent())
        return;
    rgb_color color = Parent()->ViewColor();
    // A transparent parent has no colour to copy, so the panel colour set by the constructor
    // stays.
    if (color == B_TRANSPARENT_COLOR)
        return;
    SetViewColor(color);
    SetLowColor(color);
}

BPoint BStringView::TextOrigin() const
{
    BRect bounds = Bounds();
    font_height height;
    GetFontHeight(&height);
    float width = StringWidth(text.c_str());
    float x = bounds.left;
    // The right edge is itself a pixel column, hence the + 1: with bounds from 0 to 99 and a text
    // 30 wide the pen starts at 70.
    if (align == B_ALIGN_RIGHT)
        x = std::floor(bounds.right - width + 1);
    else if (align == B_ALIGN_CENTER)
        x = std::floor(bounds.left + (bounds.Width() - width) / 2);
    return BPoint(x, bounds.bottom - height.descent - 1);
}

void BStringView::Draw(BRect)
{
    if (text.empty())
        return;
    DrawString(text.c_str(), TextOrigin());
}

void BStringView::GetPreferredSize(float* width, float* height)
{
    font_height fh;
    GetFontHeight(&fh);
    // Either pointer may be null when the caller wants one measure.
    if (width)
        *width = std::ceil(StringWidth(text.c_str()));
    if (height)
        *height = std::ceil(fh.ascent + fh.descent + fh.leading);
}
