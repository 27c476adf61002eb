// A check box: a small sunken box, marked when the value is B_CONTROL_ON,
// with its label to the right. A click on it, or Space or Enter while it has
// the focus, toggles the value and invokes; SetValue only changes the mark.
#pragma once

#include <Control.h>

class BCheckBox : public BControl
{
public:
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BCheckBox() override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void GetPreferredSize(float* width, float* height) override;

    // The box, in the view's coordinates.
    BRect BoxFrame() const;

private:
    void Toggle();

    bool tracking = false;
    // The pointer is over the view while a press is followed.
    bool pressedInside = false;
};
