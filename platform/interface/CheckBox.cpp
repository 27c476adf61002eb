// BCheckBox: the sunken box and its mark, the toggle on click and key.
#include <CheckBox.h>

#include <algorithm>
#include <cmath>

#include <Message.h>
#include <Window.h>

namespace {

// Draws a small box with a label beside it and flips its value on a click or an invoke key. A
// primary press starts tracking, pointer moves only darken or lighten the box, and a release over
// the view leads to Toggle, as does the key. The value stays as it was until then, unlike a push
// button's. Drawing and the preferred size both build on these two measures, so a change here
// moves the box, the label and the size together.
constexpr float kBoxSize = 12;
constexpr float kLabelGap = 6;

} // namespace

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BCheckBox::~BCheckBox() = default;

BRect BCheckBox::BoxFrame() const
{
    BRect bounds = Bounds();
    // Centres the box by pixel count. Bounds 17 high hold 18 pixels, so the box starts at (18 -
    // 12) / 2 = 3 and ends at 14, which makes 12 rows.
    float top = std::floor(bounds.top + (bounds.Height() + 1 - kBoxSize) / 2);
    return BRect(bounds.left + 1, top, bounds.left + kBoxSize, top + kBoxSize - 1);
}

void BCheckBox::Draw(BRect)
{
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    rgb_color white{255, 255, 255, 255};
    bool enabled = IsEnabled();
    BRect box = BoxFrame();

    // Sunken: dark top and left edges, light bottom and right ones.
    auto edges = [this](BRect r, rgb_color topLeft, rgb_color bottomRight) {
        // The first two lines stop a pixel short, so the top right and bottom left corners take
        // the bottomRight colour.
        SetHighColor(topLeft);
        StrokeLine(BPoint(r.left, r.bottom - 1), BPoint(r.left, r.top));
        StrokeLine(BPoint(r.left, r.top), BPoint(r.right - 1, r.top));
        SetHighColor(bottomRight);
        StrokeLine(BPoint(r.right, r.top), BPoint(r.right, r.bottom));
        StrokeLine(BPoint(r.right, r.bottom), BPoint(r.left, r.bottom));
    };
    if (enabled) {
        edges(box, tint_color(panel, B_DARKEN_1_TINT), white);
        edges(box.InsetByCopy(1, 1), tint_color(panel, B_DARKEN_4_TINT), panel);
    } else {
        edges(box, panel, tint_color(panel, B_LIGHTEN_1_TINT));
        edges(box.InsetByCopy(1, 1), tint_color(panel, B_DARKEN_2_TINT), panel);
    }
    // Disabled takes precedence over pressed, and the pressed shade shows only while the pointer
    // is over the view.
    rgb_color face = white;
    if (!enabled)
        face = tint_color(panel, B_LIGHTEN_1_TINT);
    else if (tracking && pressedInside)
        face = tint_color(panel, B_DARKEN_1_TINT);
    SetHighColor(face);
    FillRect(box.InsetByCopy(2, 2));

    if (Value() == B_CONTROL_ON) {
        // A cross two pixels wide.
        BRect mark = box.InsetByCopy(3, 3);
        SetHighColor(enabled ? ui_color(B_KEYBOARD_NAVIGATION_COLOR)
                             : tint_color(panel, B_DISABLED_LABEL_TINT));
        // Each diagonal is drawn twice, the second time one pixel to the right and cut to stay
        // within the mark. For a box from 0 to 11 the mark runs from 3 to 8, leaving a pixel of
        // face around it.
        StrokeLine(mark.LeftTop(), mark.RightBottom());
        StrokeLine(BPoint(mark.left + 1, mark.top), BPoint(mark.right, mark.bottom - 1));
        StrokeLine(mark.LeftBottom(), mark.RightTop());
        StrokeLine(BPoint(mark.left + 1, mark.bottom), BPoint(mark.right, mark.top + 1));
    }

    float x = box.right + kLabelGap;
    float baseline = CenteredBaseline(Bounds());
    SetHighColor(LabelColor());
    SetLowColor(ViewColor());
    DrawString(Label(), BPoint(x, baseline));
    if (ShowsFocus())
        DrawFocusMark(x, x + std::ceil(StringWidth(Label())) - 1, baseline);
}

void BCheckBox::MouseDown(BPoint)
{
    if (!IsEnabled())
        return;
    int32 buttons = B_PRIMARY_MOUSE_BUTTON;
    if (BMessage* current = Window()->CurrentMessage())
        current->FindInt32("buttons", &buttons);
    if (!(uint32(buttons) & B_PRIMARY_MOUSE_BUTTON))
        return;
    tracking = true;
    // The press began on the view, so the box darkens at once without waiting for a move.
    pressedInside = true;
    Invalidate();
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BCheckBox::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!tracking)
        return;
    // The whole view counts, label included, not just the box. Redrawing only on a crossing spares
    // a repaint for each move.
    bool inside = Bounds().Contains(where);
    if (inside != pressedInside) {
        pressedInside = inside;
        Invalidate();
    }
}

void BCheckBox::MouseUp(BPoint where)
{
    if (!tracking)
        return;
    tracking = false;
    pressedInside = false;
    Invalidate();
    // The control may have been disabled during the press, so this is asked again on release.
    if (IsEnabled() && Bounds().Contains(where))
        Toggle();
}

void BCheckBox::KeyDown(const char* bytes, int32 numBytes)
{
    if (IsInvokeKey(bytes, numBytes)) {
        if (IsEnabled())
            Toggle();
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}

void BCheckBox::Toggle()
{
    // The value changes before Invoke, so a receiver that reads it sees the new state. Any value
    // other than on becomes on.
    SetValue(Value() == B_CONTROL_ON ? B_CONTROL_OFF : B_CONTROL_ON);
    Invoke();
}

void BCheckBox::GetPreferredSize(float* width, float* height)
{
    font_height fh;
    GetFontHeight(&fh);
    // The leading 1 is the margin BoxFrame leaves to the left of the box. A 40 wide label gives 1
    // + 12 + 6 + 40 + 2 = 61.
    if (width)
        *width = 1 + kBoxSize + kLabelGap + std::ceil(StringWidth(Label())) + 2;
    // The taller of box and text line decides, with two pixels to spare.
    if (height)
        *height = std::max(kBoxSize, std::ceil(fh.ascent + fh.descent)) + 2;
}
