// A control: a view with a label, a value and an enabled state that sends
// its message to a target when a person uses it (Invoke). Buttons and check
// boxes build on it; they share the focus mark and the keyboard rule that
// Space or Enter on the focused control uses it.
#pragma once

#include <memory>
#include <string>

#include <Messenger.h>
#include <View.h>

class BMessage;

enum : int32
{
    B_CONTROL_OFF = 0,
    B_CONTROL_ON = 1,
};

class BControl : public BView
{
public:
    // Takes the message.
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    ~BControl() override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return label.c_str(); }
    // Redraws; never invokes.
    virtual void SetValue(int32 value);
    int32 Value() const { return value; }
    // A disabled control is drawn greyed, ignores the pointer and the keys
    // and is left out of keyboard navigation.
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled; }

    // Takes the message; null leaves the control without one.
    void SetMessage(BMessage* message);
    BMessage* Message() const { return message.get(); }
    uint32 Command() const;
    // Where Invoke sends to. Without a target, the control's window. A
    // handler must belong to a looper already (B_BAD_VALUE otherwise).
    status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    status_t SetTarget(const BMessenger& messenger);
    BHandler* Target(BLooper** looper = nullptr) const;
    // Sends a copy of the message (or of the control's own when null) with
    // "when", "source" (this control) and "be:value" added.
    virtual status_t Invoke(BMessage* message = nullptr);

    void AttachedToWindow() override;
    void MakeFocus(bool focus = true) override;
    void WindowActivated(bool active) override;

protected:
    // Focused in the active window: the focus mark shows.
    bool ShowsFocus() const;
    // The mark under a label: a line of the keyboard navigation colour on the
    // second row below the baseline, with a white line beneath it.
    void DrawFocusMark(float left, float right, float baseline);
    // The baseline row that centres a line of the view's font in rect.
    float CenteredBaseline(BRect rect) const;
    // Is the key one that uses a control (Space, Enter)?
    static bool IsInvokeKey(const char* bytes, int32 numBytes);
    // The label's colour for the enabled state.
    rgb_color LabelColor() const;

private:
    std::string label;
    int32 value = B_CONTROL_OFF;
    bool enabled = true;
    // Whether the view asked for keyboard navigation; disabling takes the
    // flag away for a while.
    bool wantsNavigation;
    std::unique_ptr<BMessage> message;
    BMessenger target;
    bool hasTarget = false;
};
