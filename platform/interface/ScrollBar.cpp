// BScrollBar: value, range, proportion and steps; the arrows, the track and
// the thumb; pointer and wheel input. vorn::Scrollable: the target's side.
#include <ScrollBar.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <Message.h>
#include <RemoteView.h>
#include <Window.h>

namespace {

// How many small steps one notch of the wheel scrolls.
constexpr float kWheelSteps = 3;
// The thumb never gets shorter than this, so it can still be taken.
constexpr float kMinThumb = 12;

const rgb_color kOutline = {152, 152, 152, 255};
// Also set as the view colour, so the background matches the raised parts.
const rgb_color kPanel = {216, 216, 216, 255};
const rgb_color kPressed = {184, 184, 184, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kShadow = {152, 152, 152, 255};
const rgb_color kTrack = {200, 200, 200, 255};
const rgb_color kTrackShadow = {168, 168, 168, 255};
const rgb_color kArrow = {80, 80, 80, 255};
const rgb_color kArrowDisabled = {168, 168, 168, 255};

// Must agree with Scrollable::ScrollBar in the header, which finds the vertical bar in slot 1 and
// the other in slot 0.
int Index(orientation which)
{
    return which == B_VERTICAL ? 1 : 0;
}

// A raised panel: light top and left edge, dark bottom and right edge.
void DrawBevel(BView* view, BRect rect, bool down)
{
    // Pressed swaps the two edge colours and darkens the face, which makes the same panel look
    // sunken.
    view->SetHighColor(down ? kPressed : kPanel);
    view->FillRect(rect.InsetByCopy(1, 1));
    view->SetHighColor(down ? kShadow : kWhite);
    // StrokeLine with one point goes on from where the last line ended. This pair stops one pixel
    // short at the bottom left and top right, since those corners belong to the second pair.
    view->StrokeLine(BPoint(rect.left, rect.bottom - 1), rect.LeftTop());
    view->StrokeLine(BPoint(rect.right - 1, rect.top));
    view->SetHighColor(down ? kWhite : kShadow);
    view->StrokeLine(BPoint(rect.right, rect.top), rect.RightBottom());
    view->StrokeLine(BPoint(rect.left, rect.bottom));
}

} // namespace

namespace vorn {

// The bars may outlive the view, so each is left with a null target. The field is set directly
// because SetTarget(nullptr) would go through Detach and cast a target that is already being
// destroyed.
Scrollable::~Scrollable()
{
    for (BScrollBar*& bar : bars) {
        if (bar)
            bar->target = nullptr;
        bar = nullptr;
    }
}

void Scrollable::ScrollBarMoved(BScrollBar*, float) {}

// Each bar pulls its numbers through TakeFromTarget. If the data has shrunk, that can scroll the
// view and call its ScrollBarMoved before this returns.
void Scrollable::UpdateScrollBars()
{
    for (BScrollBar* bar : bars) {
        if (bar)
            bar->TakeFromTarget();
    }
}

} // namespace vorn

// A range given the wrong way round is put in order. With a Scrollable target the range given here
// is replaced at once, because SetTarget ends in TakeFromTarget; with another target it stays
// until SetRange.
BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
                       orientation direction)
    : BView(frame, name,
            direction == B_VERTICAL ? B_FOLLOW_TOP_BOTTOM | B_FOLLOW_RIGHT
                                    : B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM,
            B_WILL_DRAW | B_FRAME_EVENTS),
      direction(direction), minimum(std::min(min, max)), maximum(std::max(min, max))
{
    SetViewColor(kPanel);
    SetTarget(target);
}

BScrollBar::~BScrollBar()
{
    Detach();
}

// Undoes both halves of the link, the slot in the target and the pointer here. The slot is cleared
// only while it still names this bar, so a bar that took it over is not unhooked.
void BScrollBar::Detach()
{
    if (auto* scrollable = dynamic_cast<vorn::Scrollable*>(target)) {
        if (scrollable->bars[Index(direction)] == this)
            scrollable->bars[Index(direction)] = nullptr;
    }
    target = nullptr;
}

void BScrollBar::SetTarget(BView* newTarget)
{
    // Also covers the constructor called with a null target, as the field starts out null.
    if (newTarget == target)
        return;
    // Has to come before the new target is stored, because Detach finds the slot to clear through
    // the old one.
    Detach();
    target = newTarget;
    if (auto* scrollable = dynamic_cast<vorn::Scrollable*>(target)) {
        // One bar per direction: a new one takes the place of the old.
        BScrollBar*& slot = scrollable->bars[Index(direction)];
        // The replaced bar loses its target without a call to its Detach, since the slot is
        // overwritten on the next line.
        if (slot && slot != this)
            slot->target = nullptr;
        slot = this;
        TakeFromTarget();
    }
}

// The pull side of the link: works out range, proportion, big step and value from the target's
// data and bounds. Data 1000 pixels long in a view of 200 gives a maximum of 800, a proportion of
// 0.2 and, with a small step of 1, a big step of 199. A target that is null or not Scrollable
// changes nothing.
void BScrollBar::TakeFromTarget()
{
    auto* scrollable = dynamic_cast<vorn::Scrollable*>(target);
    if (!scrollable)
        return;
    BRect data = scrollable->ScrollableDataRect();
    BRect visible = target->Bounds();
    bool vertical = direction == B_VERTICAL;
    float dataStart = vertical ? data.top : data.left;
    // An invalid rectangle counts as no data. The maximum then falls back to the start, which
    // leaves an empty range and a proportion of 1.
    float dataLength = data.IsValid() ? Length(data) : 0;
    float visibleLength = Length(visible);
    // Data shorter than the view would put the end before the start; the outer max keeps minimum
    // <= maximum, which std::clamp below needs.
    float newMax = std::max(dataStart, dataStart + dataLength - visibleLength);
    float newProportion = dataLength <= visibleLength ? 1 : visibleLength / dataLength;
    // A page is one small step less than the view, so a strip of the old content stays in sight
    // after a click in the track.
    float newBig = std::max(smallStep, visibleLength - smallStep);
    bool changed = minimum != dataStart || maximum != newMax || proportion != newProportion ||
                   (!bigStepSet && bigStep != newBig);
    minimum = dataStart;
    maximum = newMax;
    proportion = newProportion;
    if (!bigStepSet)
        bigStep = newBig;
    float position = vertical ? visible.top : visible.left;
    float clamped = std::clamp(position, minimum, maximum);
    if (clamped != position) {
        // The data shrank below the view: scroll back into it.
        Move(clamped);
    } else if (value != position) {
        // The target scrolled itself, so only the bar catches up. There is no ScrollTo and no
        // ScrollBarMoved here, unlike in Move.
        value = position;
        changed = true;
        ValueChanged(value);
    }
    // Skipping the redraw when nothing differs keeps repeated UpdateScrollBars calls cheap.
    if (changed)
        Invalidate();
}

// Values are rounded to whole numbers. The clamp comes second so that rounding cannot leave the
// range: with a maximum of 10.6, a request for 10.6 rounds to 11 and is brought back to 10.6.
void BScrollBar::SetValue(float newValue)
{
    newValue = std::clamp(std::round(newValue), minimum, maximum);
    if (newValue == value)
        return;
    Move(newValue);
}

// Expects a value already within the range; SetValue, SetRange and TakeFromTarget clamp before
// they call it. Without a target the value, the hook and the redraw still happen.
void BScrollBar::Move(float newValue)
{
    // Stored before the target scrolls, so that if the target calls UpdateScrollBars while it is
    // being moved, TakeFromTarget finds value and position equal and stops there.
    value = newValue;
    if (target) {
        // Only one axis changes; the other coordinate is passed back as it is, so two bars on one
        // view don't disturb each other.
        BRect bounds = target->Bounds();
        if (direction == B_VERTICAL)
            target->ScrollTo(BPoint(bounds.left, value));
        else
            target->ScrollTo(BPoint(value, bounds.top));
    }
    ValueChanged(value);
    if (auto* scrollable = dynamic_cast<vorn::Scrollable*>(target))
        scrollable->ScrollBarMoved(this, value);
    Invalidate();
}

// Does nothing, as Move has already scrolled the target when it calls this. An override need not
// call it, but should expect it from TakeFromTarget too, when the target scrolled itself.
void BScrollBar::ValueChanged(float) {}

// Holds for a bar without a Scrollable target; otherwise the next TakeFromTarget replaces the
// range. A value left outside the new range is moved to the nearer end, and the target is scrolled
// with it.
void BScrollBar::SetRange(float min, float max)
{
    minimum = std::min(min, max);
    maximum = std::max(min, max);
    Invalidate();
    float clamped = std::clamp(value, minimum, maximum);
    if (clamped != value)
        Move(clamped);
}

void BScrollBar::GetRange(float* min, float* max) const
{
    if (min)
        *min = minimum;
    if (max)
        *max = maximum;
}

void BScrollBar::SetProportion(float newProportion)
{
    proportion = std::clamp(newProportion, 0.0f, 1.0f);
    Invalidate();
}

// Keeps 1 <= small step <= big step: steps of 0 and 0 become 1 and 1. The flag stops
// TakeFromTarget from deriving the big step from the view's size.
void BScrollBar::SetSteps(float newSmall, float newBig)
{
    smallStep = std::max(1.0f, newSmall);
    bigStep = std::max(smallStep, newBig);
    bigStepSet = true;
}

void BScrollBar::GetSteps(float* resultSmall, float* resultBig) const
{
    if (resultSmall)
        *resultSmall = smallStep;
    if (resultBig)
        *resultBig = bigStep;
}

// Both edges of a rectangle belong to it, so 0 to 199 is 200 pixels long.
float BScrollBar::Length(BRect rect) const
{
    return direction == B_VERTICAL ? rect.Height() + 1 : rect.Width() + 1;
}

float BScrollBar::Along(BPoint point) const
{
    return direction == B_VERTICAL ? point.y : point.x;
}

// The arrows are as long as the bar is thick, if there is room. A bar 15 thick and 200 long gets
// two of 15; one only 21 long gets two of 10, with a pixel left between them.
BRect BScrollBar::ArrowRect(bool decrease) const
{
    BRect bounds = Bounds();
    bool vertical = direction == B_VERTICAL;
    float thickness = vertical ? bounds.Width() + 1 : bounds.Height() + 1;
    // A bar too short for two square arrows shares its length between them.
    float size = std::min(thickness, std::floor(Length(bounds) / 2));
    BRect rect = bounds;
    if (vertical) {
        if (decrease)
            rect.bottom = rect.top + size - 1;
        else
            rect.top = rect.bottom - size + 1;
    } else {
        if (decrease)
            rect.right = rect.left + size - 1;
        else
            rect.left = rect.right - size + 1;
    }
    return rect;
}

// What the arrows leave free. When they meet, the start lies after the end and the rectangle is
// invalid, which callers have to test before using its length.
BRect BScrollBar::TrackRect() const
{
    BRect rect = Bounds();
    if (direction == B_VERTICAL) {
        rect.top = ArrowRect(true).bottom + 1;
        rect.bottom = ArrowRect(false).top - 1;
    } else {
        rect.left = ArrowRect(true).right + 1;
        rect.right = ArrowRect(false).left - 1;
    }
    return rect;
}

// The thumb's length is the visible share of the track, and its place is the value's share of the
// space left over. With a track of 100, a proportion of 0.2 and a value of 400 in 0 to 800, it is
// 20 long and begins 40 into the track.
BRect BScrollBar::ThumbRect() const
{
    BRect track = TrackRect();
    float trackLength = track.IsValid() ? Length(track) : 0;
    if (maximum <= minimum || trackLength < 4)
        return BRect();
    float size = std::round(trackLength * std::clamp(proportion, 0.0f, 1.0f));
    // The lower bound is itself limited to the track, as std::clamp needs low <= high. In a track
    // of 100 a share of 5 grows to 12; in a track of 8 the thumb fills it.
    size = std::clamp(size, std::min(kMinThumb, trackLength), trackLength);
    // Scaling by the free space, not the whole track, makes the thumb end exactly at the track's
    // end when the value is the maximum. The early return above keeps the divisor above zero.
    float offset = std::round((trackLength - size) * (value - minimum) / (maximum - minimum));
    BRect rect = track;
    if (direction == B_VERTICAL) {
        rect.top = track.top + offset;
        rect.bottom = rect.top + size - 1;
    } else {
        rect.left = track.left + offset;
        rect.right = rect.left + size - 1;
    }
    return rect;
}

// Noting the window lets the remote wheel command find it by its id. The numbers are taken again
// in case the target changed since it was set.
void BScrollBar::AttachedToWindow()
{
    vorn::NoteWindow(Window());
    TakeFromTarget();
}

void BScrollBar::FrameResized(float, float)
{
    // The parts are worked out from the bounds each time they are needed, so a redraw is all a new
    // size calls for.
    Invalidate();
}

void BScrollBar::Draw(BRect)
{
    bool vertical = direction == B_VERTICAL;
    bool enabled = maximum > minimum;

    // The track: a sunken groove with a shadow along its leading edge.
    BRect track = TrackRect();
    if (track.IsValid()) {
        SetHighColor(kTrack);
        FillRect(track);
        SetHighColor(kTrackShadow);
        if (vertical)
            StrokeLine(track.LeftTop(), BPoint(track.left, track.bottom));
        else
            StrokeLine(track.LeftTop(), BPoint(track.right, track.top));
    }

    // The arrows: raised square buttons with a triangle.
    for (bool decrease : {true, false}) {
        BRect arrow = ArrowRect(decrease);
        // A bar one pixel long leaves no room for arrows, and their rectangles come out invalid.
        if (!arrow.IsValid())
            continue;
        Part part = decrease ? Part::DecreaseArrow : Part::IncreaseArrow;
        DrawBevel(this, arrow, pressed == part);
        BPoint center((arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2);
        // Half the triangle's base and its depth, at least 1 each. An arrow of 15 pixels gives 4
        // and 3.
        float half = std::max(1.0f, std::floor((Length(arrow) - 6) / 2));
        float depth = std::max(1.0f, std::floor(half * 0.8f));
        SetHighColor(enabled ? kArrow : kArrowDisabled);
        if (vertical) {
            float tip = decrease ? center.y - depth / 2 : center.y + depth / 2;
            float base = decrease ? tip + depth : tip - depth;
            FillTriangle(BPoint(center.x, tip), BPoint(center.x - half, base),
                         BPoint(center.x + half, base));
        } else {
            float tip = decrease ? center.x - depth / 2 : center.x + depth / 2;
            float base = decrease ? tip + depth : tip - depth;
            FillTriangle(BPoint(tip, center.y), BPoint(base, center.y - half),
                         BPoint(base, center.y + half));
        }
    }

    // The thumb: a raised panel with three grip lines in its middle.
    BRect thumb = ThumbRect();
    if (thumb.IsValid()) {
        DrawBevel(this, thumb, false);
        SetHighColor(kArrow);
        StrokeRect(thumb);
        DrawBevel(this, thumb.InsetByCopy(1, 1), false);
        // The three grips take 8 pixels, from 3 before the middle to 4 after it, and the outline
        // and bevel 2 more at each end. A shorter thumb stays plain.
        if (Length(thumb) >= 14) {
            float middle = vertical ? std::floor((thumb.top + thumb.bottom) / 2)
                                    : std::floor((thumb.left + thumb.right) / 2);
            for (float offset : {-3.0f, 0.0f, 3.0f}) {
                float at = middle + offset;
                if (vertical) {
                    SetHighColor(kShadow);
                    StrokeLine(BPoint(thumb.left + 4, at), BPoint(thumb.right - 4, at));
                    SetHighColor(kWhite);
                    StrokeLine(BPoint(thumb.left + 4, at + 1), BPoint(thumb.right - 4, at + 1));
                } else {
                    SetHighColor(kShadow);
                    StrokeLine(BPoint(at, thumb.top + 4), BPoint(at, thumb.bottom - 4));
                    SetHighColor(kWhite);
                    StrokeLine(BPoint(at + 1, thumb.top + 4), BPoint(at + 1, thumb.bottom - 4));
                }
            }
        }
    }

    // The outline around the whole bar.
    SetHighColor(kOutline);
    StrokeRect(Bounds());
}

void BScrollBar::MouseDown(BPoint where)
{
    // With an empty range there is no thumb and nothing to press, so pressed stays None and the
    // later pointer calls return at once.
    if (maximum <= minimum)
        return;
    // Counts as the primary button when no message is being handled or it names no buttons.
    int32 buttons = B_PRIMARY_MOUSE_BUTTON;
    if (Window() && Window()->CurrentMessage())
        buttons = Window()->CurrentMessage()->GetInt32("buttons", B_PRIMARY_MOUSE_BUTTON);
    BRect thumb = ThumbRect();
    if (ArrowRect(true).Contains(where)) {
        pressed = Part::DecreaseArrow;
        SetValue(value - smallStep);
    } else if (ArrowRect(false).Contains(where)) {
        pressed = Part::IncreaseArrow;
        // Steps past either end are harmless, as SetValue clamps them.
        SetValue(value + smallStep);
    } else if (thumb.IsValid() && thumb.Contains(where)) {
        pressed = Part::Thumb;
        // MouseMoved measures from these two, so the thumb doesn't jump to the pointer when it is
        // taken off its middle.
        dragStart = Along(where);
        // The thumb lies inside the track, so it has to be tested before the track.
        dragValue = value;
    } else if (TrackRect().Contains(where) && thumb.IsValid()) {
        pressed = Part::Track;
        float at = Along(where);
        float thumbStart = direction == B_VERTICAL ? thumb.top : thumb.left;
        // The secondary button moves the thumb straight to the pointer.
        if (buttons & B_SECONDARY_MOUSE_BUTTON) {
            BRect track = TrackRect();
            float free = Length(track) - Length(thumb);
            float trackStart = direction == B_VERTICAL ? track.top : track.left;
            // Puts the middle of the thumb under the pointer. With the track starting at 15 and
            // 100 long and a thumb of 20, a click at 65 gives (65 - 15 - 10) / 80 = 0.5, the
            // middle of the range. A thumb that fills the track leaves no free space, and the
            // fraction is 0.
            float fraction = free > 0 ? (at - trackStart - Length(thumb) / 2) / free : 0;
            SetValue(minimum + std::clamp(fraction, 0.0f, 1.0f) * (maximum - minimum));
        } else {
            SetValue(at < thumbStart ? value - bigStep : value + bigStep);
        }
    } else {
        return;
    }
    // Keeps pointer events coming while the button is held, so a drag goes on outside the narrow
    // bar and the release arrives to clear pressed.
    SetMouseEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
    // SetValue redraws only when the value changes; at the end of the range the pressed arrow
    // would otherwise not show.
    Invalidate();
}

void BScrollBar::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (pressed != Part::Thumb)
        return;
    BRect track = TrackRect();
    BRect thumb = ThumbRect();
    float free = Length(track) - (thumb.IsValid() ? Length(thumb) : 0);
    if (free <= 0)
        return;
    // Measured from where the drag began, not from the last move, so rounding doesn't add up and
    // the thumb meets the pointer again after it has been past an end. With 80 pixels free and a
    // range of 800, moving 8 pixels adds 80.
    float moved = Along(where) - dragStart;
    SetValue(dragValue + moved * (maximum - minimum) / free);
}

void BScrollBar::MouseUp(BPoint)
{
    if (pressed == Part::None)
        return;
    pressed = Part::None;
    Invalidate();
}

void BScrollBar::MessageReceived(BMessage* message)
{
    if (message->what == B_MOUSE_WHEEL_CHANGED) {
        float delta = 0;
        // A horizontal bar prefers the sideways delta and falls back to the vertical one, so a
        // plain wheel scrolls it too. Zero counts as missing because the remote wheel command
        // sends an x delta of 0 when none is given.
        if (direction == B_VERTICAL)
            message->FindFloat("be:wheel_delta_y", &delta);
        else if (message->FindFloat("be:wheel_delta_x", &delta) != B_OK || delta == 0)
            message->FindFloat("be:wheel_delta_y", &delta);
        // One notch with a small step of 16 moves 48.
        if (delta != 0)
            SetValue(value + delta * kWheelSteps * smallStep);
        // The message ends here even when the value could not change, so it is not handed on to
        // BView.
        return;
    }
    BView::MessageReceived(message);
}
