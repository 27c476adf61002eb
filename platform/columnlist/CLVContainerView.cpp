// CLVContainerView: the list, its header above it, the bars and the corner.
#include <CLVContainerView.h>

#include <cmath>

#include <CLVColumnLabelView.h>
#include <ColumnListView.h>
#include <ScrollBar.h>

namespace {

const rgb_color kPanel = {216, 216, 216, 255};
const rgb_color kOutline = {152, 152, 152, 255};

// The list, grown upwards by the header's height: the scroll view's
// arithmetic then leaves room for the header above the list.
BView* WithHeaderRoom(ColumnListView* list, float headerHeight)
{
    list->MoveBy(0, -headerHeight);
    list->ResizeBy(0, headerHeight);
    return list;
}

} // namespace

float CLVContainerView::HeaderHeight(const BFont* labelFont)
{
    font_height metrics{};
    (labelFont ? labelFont : be_plain_font)->GetHeight(&metrics);
    return std::ceil(metrics.ascent + metrics.descent) + 6;
}

CLVContainerView::CLVContainerView(ColumnListView* target, uint32 resizingMode, uint32 flags,
                                   bool horizontal, bool vertical, bool scrollViewCorner,
                                   border_style border, const BFont* labelFont)
    : BScrollView(nullptr, WithHeaderRoom(target, HeaderHeight(labelFont)), resizingMode, flags,
                  horizontal, vertical, border),
      list(target), corner(scrollViewCorner)
{
    float height = HeaderHeight(labelFont);
    BRect frame = list->Frame();
    list->MoveBy(0, height);
    list->ResizeBy(0, -height);
    header = new CLVColumnLabelView(
        BRect(frame.left, frame.top, frame.right, frame.top + height - 1), list, labelFont);
    AddChild(header);
    FrameResized(Bounds().Width(), Bounds().Height());
}

CLVContainerView::~CLVContainerView() = default;

void CLVContainerView::FrameResized(float width, float height)
{
    BScrollView::FrameResized(width, height);
    // Without a horizontal bar the corner keeps the room of one at the
    // bottom of the vertical bar (for the window's resize knob).
    BScrollBar* vertical = ScrollBar(B_VERTICAL);
    if (corner && vertical && !ScrollBar(B_HORIZONTAL)) {
        BRect frame = vertical->Frame();
        float bottom = Bounds().bottom - (BorderSize(Border()) > 0 ? BorderSize(Border()) - 1 : 0);
        vertical->ResizeTo(frame.Width(), bottom - B_H_SCROLL_BAR_HEIGHT - 1 - frame.top);
    }
}

void CLVContainerView::Draw(BRect updateRect)
{
    BScrollView::Draw(updateRect);
    BScrollBar* vertical = ScrollBar(B_VERTICAL);
    if (corner && vertical && !ScrollBar(B_HORIZONTAL)) {
        BRect frame = vertical->Frame();
        BRect square(frame.left, frame.bottom + 1, frame.right,
                     frame.bottom + 1 + B_H_SCROLL_BAR_HEIGHT);
        SetHighColor(kPanel);
        FillRect(square);
        SetHighColor(kOutline);
        StrokeRect(square);
    }
}
