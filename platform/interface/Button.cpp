// BButton: the bevelled face, press tracking, the invoke keys and the
// window's default button.
#include <Button.h>

#include <algorithm>
#include <cmath>

#include <Message.h>
#include <Window.h>

namespace {

// The ring of the default button takes this much of the frame on every
// side; other buttons leave it empty, so buttons of one size line up
// whichever of them is the default.
constexpr float kRingWidth = 2;

// Draws one bevel layer, one pixel wide. The second pair of lines starts a pixel past the corners,
// so the top right and bottom left pixels keep the topLeft colour.
void StrokeEdges(BView* view, BRect r, rgb_color topLeft, rgb_color bottomRight)
{
    view->SetHighColor(topLeft);
    view->StrokeLine(BPoint(r.left, r.bottom), BPoint(r.left, r.top));
    view->StrokeLine(BPoint(r.left, r.top), BPoint(r.right, r.top));
    view->SetHighColor(bottomRight);
    view->StrokeLine(BPoint(r.right, r.top + 1), BPoint(r.right, r.bottom));
    view->StrokeLine(BPoint(r.right, r.bottom), BPoint(r.left + 1, r.bottom));
}

} // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BButton::~BButton() = default;

// Without a window only the wish is recorded, and AttachedToWindow acts on it later. With one, the
// window's SetDefaultButton updates the flags of both buttons involved. Giving up the role does
// nothing when another button holds it.
void BButton::MakeDefault(bool makeDefault)
{
    BWindow* window = Window();
    if (!window) {
        isDefault = makeDefault;
        return;
    }
    if (makeDefault)
        window->SetDefaultButton(this);
    else if (window->DefaultButton() == this)
        window->SetDefaultButton(nullptr);
}

void BButton::AttachedToWindow()
{
    BControl::AttachedToWindow();
    // If several buttons were marked before being added, the last one attached keeps the role,
    // because SetDefaultButton clears the flag of the previous holder.
    if (isDefault)
        Window()->SetDefaultButton(this);
}

void BButton::Draw(BRect)
{
    BRect bounds = Bounds();
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    rgb_color dark = tint_color(panel, B_DARKEN_4_TINT);
    // The value alone does not press the face in; it counts only while a press is being followed.
    bool pressed = tracking && Value() == B_CONTROL_ON;
    bool enabled = IsEnabled();

    // Two nested one-pixel rectangles fill the two pixels of kRingWidth.
    if (isDefault) {
        SetHighColor(enabled ? tint_color(panel, B_DARKEN_MAX_TINT) : dark);
        StrokeRect(bounds);
        StrokeRect(bounds.InsetByCopy(1, 1));
    }

    BRect body = bounds.InsetByCopy(kRingWidth, kRingWidth);
    // The outline, with the corner pixels left out so the face looks rounded.
    SetHighColor(enabled ? dark : tint_color(panel, B_DARKEN_2_TINT));
    StrokeLine(BPoint(body.left + 1, body.top), BPoint(body.right - 1, body.top));
    StrokeLine(BPoint(body.left + 1, body.bottom), BPoint(body.right - 1, body.bottom));
    StrokeLine(BPoint(body.left, body.top + 1), BPoint(body.left, body.bottom - 1));
    StrokeLine(BPoint(body.right, body.top + 1), BPoint(body.right, body.bottom - 1));

    rgb_color white{255, 255, 255, 255};
    rgb_color light = tint_color(panel, B_LIGHTEN_1_TINT);
    rgb_color face = tint_color(panel, 0.8f);
    rgb_color shadow = tint_color(panel, B_DARKEN_2_TINT);
    rgb_color halfShadow = tint_color(panel, B_DARKEN_1_TINT);
    // A disabled bevel is softened by moving each shadow one step lighter. The order matters:
    // shadow takes the old halfShadow before that is overwritten.
    if (!enabled) {
        shadow = halfShadow;
        halfShadow = panel;
    }
    BRect outer = body.InsetByCopy(1, 1);
    BRect inner = body.InsetByCopy(2, 2);
    // Pressed, the dark edges move to the top left and the light ones to the bottom right, so the
    // face looks sunken.
    if (pressed) {
        face = tint_color(panel, B_DARKEN_1_TINT);
        StrokeEdges(this, outer, shadow, light);
        StrokeEdges(this, inner, halfShadow, face);
    } else {
        StrokeEdges(this, outer, white, shadow);
        StrokeEdges(this, inner, light, halfShadow);
    }
    // Three pixels in, the face clears the outline and both bevel layers.
    SetHighColor(face);
    FillRect(body.InsetByCopy(3, 3));

    float width = StringWidth(Label());
    // Width() is one less than the pixel count, hence the added 1. With body.left 2, a body width
    // of 70 and a 40 wide label, x is floor(2 + 31 / 2) = 17.
    float x = std::floor(body.left + (body.Width() + 1 - width) / 2);
    float baseline = CenteredBaseline(body);
    // The label shifts one pixel right and down along with the pressed face.
    if (pressed) {
        x += 1;
        baseline += 1;
    }
    SetHighColor(LabelColor());
    SetLowColor(face);
    DrawString(Label(), BPoint(x, baseline));
    if (ShowsFocus())
        DrawFocusMark(x, x + std::ceil(width) - 1, baseline);
}

void BButton::MouseDown(BPoint)
{
    if (!IsEnabled())
        return;
    // The press counts as a primary one when there is no current message to ask.
    int32 buttons = B_PRIMARY_MOUSE_BUTTON;
    if (BMessage* current = Window()->CurrentMessage())
        current->FindInt32("buttons", &buttons);
    if (!(uint32(buttons) & B_PRIMARY_MOUSE_BUTTON))
        return;
    tracking = true;
    SetValue(B_CONTROL_ON);
    Invalidate();
    // Pointer events keep coming while the pointer is outside the button, so the release that ends
    // tracking is seen wherever it happens.
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BButton::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!tracking)
        return;
    // Sliding off the button releases the face but not the tracking, so sliding back presses it in
    // again.
    int32 pressed = Bounds().Contains(where) ? B_CONTROL_ON : B_CONTROL_OFF;
    SetValue(pressed);
}

void BButton::MouseUp(BPoint where)
{
    if (!tracking)
        return;
    // The press is fully undone before Invoke, so whatever that sets off finds the button at rest.
    tracking = false;
    SetValue(B_CONTROL_OFF);
    Invalidate();
    if (IsEnabled() && Bounds().Contains(where))
        Invoke();
}

void BButton::KeyDown(const char* bytes, int32 numBytes)
{
    // A disabled button still swallows the invoke keys; they do not reach BControl::KeyDown.
    if (IsInvokeKey(bytes, numBytes)) {
        if (IsEnabled())
            Invoke();
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}

void BButton::GetPreferredSize(float* width, float* height)
{
    font_height fh;
    GetFontHeight(&fh);
    // Either pointer may be null. A 40 wide label needs 64 and gets the minimum of 75; an 80 wide
    // one gets 104.
    if (width)
        *width = std::max(75.0f, std::ceil(StringWidth(Label())) + 24);
    if (height)
        *height = std::ceil(fh.ascent + fh.descent) + 14;
}

// The window's default button lives with the button class: the window only
// keeps the pointer and sends it the Enter key.
void BWindow::SetDefaultButton(BButton* button)
{
    // A button must already be in this window to take the role. Null passes this test and leaves
    // the window without a default button.
    if (button && button->Window() != this)
        return;
    BButton* previous = DefaultButton();
    if (previous == button)
        return;
    // The pointer and both isDefault flags change together, since Draw shows the ring by the flag
    // while DefaultButton answers from the pointer.
    defaultButton = button;
    if (previous) {
        previous->isDefault = false;
        previous->Invalidate();
    }
    if (button) {
        button->isDefault = true;
        button->Invalidate();
    }
}

BButton* BWindow::DefaultButton() const
{
    return static_cast<BButton*>(defaultButton);
}
