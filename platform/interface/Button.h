// A push button: a bevelled face with a centred label. It invokes when the
// primary press that began on it is released over it, and on Space or Enter
// while it has the focus. The window's default button also answers Enter
// when another view has the focus, and wears a dark ring.
#pragma once

#include <Control.h>

class BButton : public BControl
{
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    // Makes this the default button of its window (or, before it is added
    // to one, of the window it is added to); false gives the role up.
    virtual void MakeDefault(bool isDefault);
    bool IsDefault() const { return isDefault; }

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void AttachedToWindow() override;
    void GetPreferredSize(float* width, float* height) override;

private:
    friend class BWindow;

    bool isDefault = false;
    // A press that began on the button is being followed.
    bool tracking = false;
};
