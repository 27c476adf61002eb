// BControl: label, value, enabled state, the message and its target, and
// what every control draws and answers alike (focus mark, invoke keys).
#include <Control.h>

#include <cmath>

#include <AccessEvents.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

// The label is copied, and a null label is kept as empty text. The wish for keyboard navigation is
// read from the flags here because SetEnabled later changes the flags themselves.
BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), label(label ? label : ""),
      wantsNavigation((flags & B_NAVIGABLE) != 0), message(message)
{
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    SetLowColor(ViewColor());
}

// Defined here because the header only forward-declares BMessage, and the unique_ptr needs the
// full type to delete it.
BControl::~BControl() = default;

void BControl::SetLabel(const char* newLabel)
{
    std::string text = newLabel ? newLabel : "";
    if (text == label)
        return;
    label = text;
    Invalidate();
    vorn::access::Tell(vorn::access::Change::Name, Window(), this);
}

void BControl::SetValue(int32 newValue)
{
    if (newValue == value)
        return;
    value = newValue;
    Invalidate();
    vorn::access::Tell(vorn::access::Change::State, Window(), this);
}

void BControl::SetEnabled(bool nowEnabled)
{
    if (nowEnabled == enabled)
        return;
    enabled = nowEnabled;
    if (wantsNavigation)
        SetFlags(enabled ? Flags() | B_NAVIGABLE : Flags() & ~uint32(B_NAVIGABLE));
    if (!enabled && IsFocus())
        MakeFocus(false);
    Invalidate();
    vorn::access::Tell(vorn::access::Change::State, Window(), this);
}

void BControl::SetMessage(BMessage* newMessage)
{
    // Deletes the message held before, so a pointer obtained earlier from Message() ends here.
    message.reset(newMessage);
}

uint32 BControl::Command() const
{
    return message ? message->what : 0;
}

status_t BControl::SetTarget(const BHandler* handler, const BLooper* looper)
{
    // Two nulls restore the default, in which Invoke posts to the window.
    if (!handler && !looper) {
        target = BMessenger();
        hasTarget = false;
        return B_OK;
    }
    status_t status = B_OK;
    BMessenger messenger(handler, looper, &status);
    // Returning before the assignment keeps the former target when the new one is refused.
    if (status != B_OK)
        return status;
    target = messenger;
    hasTarget = true;
    return B_OK;
}

status_t BControl::SetTarget(const BMessenger& messenger)
{
    target = messenger;
    hasTarget = true;
    return B_OK;
}

BHandler* BControl::Target(BLooper** looper) const
{
    if (hasTarget)
        return target.Target(looper);
    if (looper)
        *looper = Window();
    return Window();
}

status_t BControl::Invoke(BMessage* withMessage)
{
    BMessage* source = withMessage ? withMessage : message.get();
    if (!source)
        return B_BAD_VALUE;
    // The fields are added to a copy, so the control's own message doesn't collect another set
    // with each use.
    BMessage copy(*source);
    copy.AddInt64("when", system_time());
    copy.AddPointer("source", this);
    copy.AddInt32("be:value", value);
    if (hasTarget)
        return target.SendMessage(&copy);
    if (!Window())
        return B_BAD_VALUE;
    return Window()->PostMessage(&copy);
}

void BControl::AttachedToWindow()
{
    // Takes on the parent's colour so that the control blends in; a transparent parent has no
    // colour to offer, hence the panel colour.
    rgb_color color = Parent() ? Parent()->ViewColor() : ui_color(B_PANEL_BACKGROUND_COLOR);
    if (color == B_TRANSPARENT_COLOR)
        color = ui_color(B_PANEL_BACKGROUND_COLOR);
    SetViewColor(color);
    SetLowColor(color);
}

void BControl::MakeFocus(bool focus)
{
    if (focus && !enabled)
        return;
    BView::MakeFocus(focus);
    // The window tells the view that loses the focus after it moved on, so
    // both simply redraw.
    Invalidate();
}

void BControl::WindowActivated(bool)
{
    // ShowsFocus depends on the window being active, so only the focused control looks different
    // now.
    if (IsFocus())
        Invalidate();
}

bool BControl::ShowsFocus() const
{
    return enabled && IsFocus() && Window() && Window()->IsActive();
}

void BControl::DrawFocusMark(float left, float right, float baseline)
{
    rgb_color saved = HighColor();
    SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
    StrokeLine(BPoint(left, baseline + 2), BPoint(right, baseline + 2));
    SetHighColor(255, 255, 255);
    StrokeLine(BPoint(left, baseline + 3), BPoint(right, baseline + 3));
    SetHighColor(saved);
}

float BControl::CenteredBaseline(BRect rect) const
{
    font_height height;
    GetFontHeight(&height);
    // The glyphs stand on the bottom edge of the baseline row.
    float rows = rect.Height() + 1;
    // With top 0, 20 rows, ascent 9 and descent 3 this is floor(13 - 0.5) = 12: the text covers
    // rows 4 to 15, with four rows free above and below.
    return std::floor(rect.top + (rows + height.ascent - height.descent) / 2 - 0.5f);
}

bool BControl::IsInvokeKey(const char* bytes, int32 numBytes)
{
    // The length is tested first, so bytes isn't read for an empty key.
    return numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER);
}

rgb_color BControl::LabelColor() const
{
    if (enabled)
        return ui_color(B_CONTROL_TEXT_COLOR);
    return tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DISABLED_LABEL_TINT);
}
