// What a screen with real top-level windows needs to know of a window beyond
// the WindowClient calls: how to frame it, and how to tell it that the
// desktop moved or resized it or turned the pointer's wheel over it. A
// window's client implements this next to WindowClient; a screen that has
// no such needs (the headless one) never asks.
#pragma once

#include <Rect.h>
#include <SupportDefs.h>

namespace display {

struct WindowStyle
{
    enum class Kind
    {
        // A titled window with a frame.
        Normal,
        // A dialog that belongs to the application (alerts).
        Modal,
        // A small window that floats above the others.
        Floating,
        // A window without a frame.
        Borderless,
        // A pop-up menu: no frame, above every other window, never in the
        // task bar and never taking the keyboard.
        PopUp
    };

    Kind kind = Kind::Normal;
    bool resizable = true;
    bool zoomable = true;
    bool closable = true;
    bool minimizable = true;
    // The window does not become active when it is shown or clicked.
    bool avoidFocus = false;
};

class WindowFraming
{
public:
    virtual ~WindowFraming() = default;

    // Read once, when the window is added to the screen.
    virtual WindowStyle DisplayStyle() = 0;
    // The desktop moved or resized the window; frame is its content area in
    // screen coordinates. The window takes the new frame as if it had set it.
    virtual void DisplayFrameChanged(BRect frame) = 0;
    // The wheel turned by so many notches, positive to the right and down,
    // with the pointer at where (window coordinates).
    virtual void DisplayWheel(float deltaX, float deltaY, BPoint where, uint32 modifiers) = 0;
};

} // namespace display
