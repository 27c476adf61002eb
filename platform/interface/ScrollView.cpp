// BScrollView: the frame around the target, the bars and their corner.
#include <ScrollView.h>

#include <algorithm>

#include <Message.h>
#include <ScrollBar.h>

namespace {

const rgb_color kPanel = {216, 216, 216, 255};
// The same grey as the outline BScrollBar draws, so where a bar lies over a plain border the two
// look like one line.
const rgb_color kPlainBorder = {152, 152, 152, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kFancyOuter = {184, 184, 184, 255};
const rgb_color kFancyInner = {96, 96, 96, 255};

// How far the bars reach over the border, so that their outline and the
// border line are one.
float Overlap(float border)
{
    return border > 0 ? 1 : 0;
}

// The frame that fits around the target where it stands now, with room for the border and the
// bars. A bar frame of width W covers W + 1 pixels; with a border one of those lies on the border
// line, so only W is added, and without one the extra pixel is.
BRect OuterFrame(BRect target, float border, bool horizontal, bool vertical)
{
    float extra = 1 - Overlap(border);
    BRect frame = target.InsetByCopy(-border, -border);
    if (vertical)
        frame.right += B_V_SCROLL_BAR_WIDTH + extra;
    if (horizontal)
        frame.bottom += B_H_SCROLL_BAR_HEIGHT + extra;
    return frame;
}

} // namespace

// The thickness in pixels on each side; a style other than fancy or plain counts as no border.
float BScrollView::BorderSize(border_style style)
{
    return style == B_FANCY_BORDER ? 2 : style == B_PLAIN_BORDER ? 1 : 0;
}

// The view takes the target's place in the parent, grown by OuterFrame. B_FRAME_EVENTS is added
// whatever the caller passes, because FrameResized is what places the bars.
BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
                         bool horizontal, bool vertical, border_style border)
    : BView(OuterFrame(target ? target->Frame() : BRect(0, 0, 0, 0), BorderSize(border), horizontal,
                       vertical),
            name, resizingMode, flags | B_WILL_DRAW | B_FRAME_EVENTS),
      target(target), border(border)
{
    SetViewColor(kPanel);
    float size = BorderSize(border);
    if (target) {
        // The new frame begins one border width before the target's old corner, so this offset
        // leaves the target where it was in the parent.
        target->MoveTo(size, size);
        AddChild(target);
    }
    if (vertical) {
        // The length of 10 and the empty range are only placeholders: FrameResized sets the real
        // size and SetTarget takes the real range from a Scrollable target.
        verticalBar = new BScrollBar(BRect(0, 0, B_V_SCROLL_BAR_WIDTH, 10), "_VSB_", nullptr, 0, 0,
                                     B_VERTICAL);
        AddChild(verticalBar);
    }
    if (horizontal) {
        horizontalBar = new BScrollBar(BRect(0, 0, 10, B_H_SCROLL_BAR_HEIGHT), "_HSB_", nullptr, 0,
                                       0, B_HORIZONTAL);
        AddChild(horizontalBar);
    }
    FrameResized(Bounds().Width(), Bounds().Height());
    // Linked only after the bars have been placed, so each takes its range once, with the layout
    // done.
    if (verticalBar)
        verticalBar->SetTarget(target);
    if (horizontalBar)
        horizontalBar->SetTarget(target);
}

// The bars and the target were added as children, so nothing is deleted here.
BScrollView::~BScrollView() = default;

// Null when the view was built without that bar.
BScrollBar* BScrollView::ScrollBar(orientation which) const
{
    return which == B_VERTICAL ? verticalBar : horizontalBar;
}

// The outer frame stays and the target gives or takes the room. From plain to fancy the change is
// 1: the target moves 1 right and down and gets 2 narrower and lower. Going back makes the change
// negative and undoes it.
void BScrollView::SetBorder(border_style newBorder)
{
    if (newBorder == border)
        return;
    float change = BorderSize(newBorder) - BorderSize(border);
    border = newBorder;
    if (target) {
        target->MoveBy(change, change);
        target->ResizeBy(-2 * change, -2 * change);
    }
    FrameResized(Bounds().Width(), Bounds().Height());
    Invalidate();
}

// Places the bars from the bounds and the border; the target keeps its
// place, set when it came in and kept by its resizing mode.
void BScrollView::FrameResized(float, float)
{
    BRect bounds = Bounds();
    float size = BorderSize(border);
    float overlap = Overlap(size);
    // How far the bars stay inside the bounds: 1 for a fancy border, so its outer ring stays
    // visible, and 0 otherwise.
    float edge = size - overlap;
    if (verticalBar) {
        BRect frame(bounds.right - edge - B_V_SCROLL_BAR_WIDTH, edge, bounds.right - edge,
                    bounds.bottom - edge);
        // The other bar covers its height plus one pixel row, so this one ends just above it and
        // leaves the corner to Draw.
        if (horizontalBar)
            frame.bottom -= B_H_SCROLL_BAR_HEIGHT + 1;
        verticalBar->MoveTo(frame.LeftTop());
        verticalBar->ResizeTo(frame.Width(), frame.Height());
    }
    if (horizontalBar) {
        BRect frame(edge, bounds.bottom - edge - B_H_SCROLL_BAR_HEIGHT, bounds.right - edge,
                    bounds.bottom - edge);
        if (verticalBar)
            frame.right -= B_V_SCROLL_BAR_WIDTH + 1;
        horizontalBar->MoveTo(frame.LeftTop());
        horizontalBar->ResizeTo(frame.Width(), frame.Height());
    }
    // The range and proportion depend on the target's visible size, which may have changed along
    // with this view's.
    if (auto* scrollable = dynamic_cast<vorn::Scrollable*>(target))
        scrollable->UpdateScrollBars();
    Invalidate();
}

void BScrollView::Draw(BRect)
{
    BRect bounds = Bounds();
    if (border == B_PLAIN_BORDER) {
        SetHighColor(kPlainBorder);
        StrokeRect(bounds);
    } else if (border == B_FANCY_BORDER) {
        // Sunken: dark above and to the left, light below and to the right.
        SetHighColor(kFancyOuter);
        // The dark lines take the top right and bottom left corners, so the light ones below begin
        // one pixel further in. The inner ring follows the same pattern.
        StrokeLine(BPoint(bounds.left, bounds.bottom), bounds.LeftTop());
        StrokeLine(BPoint(bounds.right, bounds.top));
        SetHighColor(kWhite);
        StrokeLine(BPoint(bounds.right, bounds.top + 1), bounds.RightBottom());
        StrokeLine(BPoint(bounds.left + 1, bounds.bottom));
        BRect inner = bounds.InsetByCopy(1, 1);
        SetHighColor(kFancyInner);
        StrokeLine(BPoint(inner.left, inner.bottom), inner.LeftTop());
        StrokeLine(BPoint(inner.right, inner.top));
        SetHighColor(kPanel);
        StrokeLine(BPoint(inner.right, inner.top + 1), inner.RightBottom());
        StrokeLine(BPoint(inner.left + 1, inner.bottom));
    }
    // The corner between the two bars.
    if (verticalBar && horizontalBar) {
        BRect v = verticalBar->Frame();
        BRect h = horizontalBar->Frame();
        // The columns of the vertical bar and the rows of the horizontal one, an area neither bar
        // covers. It is drawn after the border because it reaches over the border line.
        BRect corner(v.left, h.top, v.right, h.bottom);
        SetHighColor(kPanel);
        FillRect(corner);
        SetHighColor(kPlainBorder);
        StrokeRect(corner);
    }
}

void BScrollView::MessageReceived(BMessage* message)
{
    if (message->what == B_MOUSE_WHEEL_CHANGED) {
        float dy = 0;
        message->FindFloat("be:wheel_delta_y", &dy);
        // A vertical turn goes to the vertical bar; the horizontal bar gets the message when there
        // is no vertical turn or no vertical bar. If both deltas are set and both bars exist, only
        // the vertical one moves.
        BScrollBar* bar = verticalBar && dy != 0 ? verticalBar : horizontalBar;
        if (!bar)
            bar = verticalBar;
        if (bar)
            bar->MessageReceived(message);
        // Taken even without bars, so an enclosing scroll view does not get it from here.
        return;
    }
    BView::MessageReceived(message);
}
