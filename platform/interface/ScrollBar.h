// Scroll bars: a vertical or horizontal bar with two arrows and a thumb that
// scrolls a target view. A target that derives from vorn::Scrollable tells
// its bars how big its content is; the bars then keep their range,
// proportion and value in step with the target by themselves.
#pragma once

#include <InterfaceDefs.h>
#include <SupportDefs.h>
#include <View.h>

class BScrollBar;

// The pointer's wheel turned: "be:wheel_delta_x" and "be:wheel_delta_y"
// (floats, positive away from the user's view of the top, i.e. down) say by
// how many notches. It goes to the view under the pointer and from there up
// its parents until a scroll bar or a scrollable view takes it.
inline constexpr uint32 B_MOUSE_WHEEL_CHANGED = FourCC('_', 'M', 'W', 'C');

namespace vorn {

// What a view that scroll bars can scroll provides. Mix it into a BView
// subclass (class MyView : public BView, public vorn::Scrollable).
class Scrollable
{
public:
    Scrollable() = default;
    // Lets go of the bars that scroll this view.
    virtual ~Scrollable();
    Scrollable(const Scrollable&) = delete;
    Scrollable& operator=(const Scrollable&) = delete;

    // Everything the view can show, in its own coordinates. The bars take
    // their range from it and the view's bounds: the largest scroll
    // position puts the data's bottom (right) edge at the bounds' bottom
    // (right) edge.
    virtual BRect ScrollableDataRect() const = 0;
    // A bar has scrolled the view to value (its bounds' top or left); the
    // view has already been moved with BView::ScrollTo. Views that move
    // others along (a column header) do it here.
    virtual void ScrollBarMoved(BScrollBar* bar, float value);

    // The bar that scrolls the view in that direction, or null.
    BScrollBar* ScrollBar(orientation which) const { return bars[which == B_VERTICAL ? 1 : 0]; }
    // Tells the bars that the data or the view's size changed, or that the
    // view scrolled itself with ScrollTo: they take range, proportion and
    // value again.
    void UpdateScrollBars();

private:
    friend class ::BScrollBar;

    BScrollBar* bars[2] = {nullptr, nullptr};
};

} // namespace vorn

class BScrollBar : public BView
{
public:
    // The frame is usually B_V_SCROLL_BAR_WIDTH wide (B_H_SCROLL_BAR_HEIGHT
    // high for a horizontal bar). A null target scrolls nothing.
    BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
               orientation direction);
    ~BScrollBar() override;

    // Clamped to the range; a change scrolls the target and calls
    // ValueChanged.
    void SetValue(float value);
    float Value() const { return value; }
    // The default scrolls the target so that its bounds begin at the value.
    virtual void ValueChanged(float newValue);

    void SetRange(float min, float max);
    void GetRange(float* min, float* max) const;
    // The visible part of the data, 0 to 1; sizes the thumb.
    void SetProportion(float proportion);
    float Proportion() const { return proportion; }
    // Small steps for the arrows and the wheel, big steps for a click in
    // the track. Once set here, the big step no longer follows the target's
    // size.
    void SetSteps(float smallStep, float bigStep);
    void GetSteps(float* smallStep, float* bigStep) const;

    void SetTarget(BView* target);
    BView* Target() const { return target; }
    orientation Orientation() const { return direction; }

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void FrameResized(float width, float height) override;
    void MessageReceived(BMessage* message) override;

    // The parts of the bar, in its own coordinates (for drawing and tests).
    BRect ArrowRect(bool decrease) const;
    BRect TrackRect() const;
    // Empty (invalid) when there is nothing to scroll.
    BRect ThumbRect() const;

private:
    friend class vorn::Scrollable;

    enum class Part
    {
        None,
        DecreaseArrow,
        IncreaseArrow,
        Track,
        Thumb
    };

    // Takes range, proportion and value from a Scrollable target.
    void TakeFromTarget();
    void Detach();
    float Length(BRect rect) const;
    float Along(BPoint point) const;
    // Moves the value, scrolling the target, without asking the target back.
    void Move(float newValue);

    BView* target = nullptr;
    orientation direction;
    float value = 0;
    float minimum = 0;
    float maximum = 0;
    float proportion = 0;
    float smallStep = 1;
    float bigStep = 10;
    bool bigStepSet = false;

    Part pressed = Part::None;
    // While the thumb is dragged: where along the bar it was taken, and the
    // value then.
    float dragStart = 0;
    float dragValue = 0;
};
