// The automation layer: what tests and the remote control read of the
// screen (the windows, a window's client, the cursor, the bells, pictures
// of windows) and the input they give as a person would. It is written once
// over the window model every screen keeps, so it works alike on each; the
// real screen's own input goes through the same model calls.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Display.h>

namespace display {

class Automation
{
public:
    explicit Automation(Display& screen);

    Display& Screen() const { return screen; }

    std::vector<WindowInfo> Windows() const;
    // Calls the window's client, which stays valid for the call even if the
    // window is being removed meanwhile; false if there is no such window.
    bool WithClient(int32 id, const std::function<void(WindowClient*)>& call) const;

    // Input at window coordinates of the given window: the pointer moves
    // there first, a press activates the window, and while a button is held
    // the moves and the release go to the window where the press began.
    status_t MovePointer(int32 id, BPoint where, uint32 modifiers) const;
    status_t PressPointer(int32 id, BPoint where, uint32 buttons, int32 clicks,
                          uint32 modifiers) const;
    status_t ReleasePointer(int32 id, BPoint where, uint32 modifiers) const;
    status_t TypeKey(int32 id, const KeyEvent& key) const;
    // The window's close box.
    status_t RequestClose(int32 id) const;

    // PNG of one window's last presented pixels, or of the whole screen.
    status_t Screenshot(int32 id, const std::string& path) const;
    status_t ScreenshotScreen(const std::string& path) const;

    // The cursor as last set (null: the default one), and the bells rung.
    std::shared_ptr<const CursorImage> Cursor() const;
    int32 Beeps() const;

private:
    Display& screen;
    WindowModel& model;
};

// The automation of the process's display (Get()).
Automation Automate();

} // namespace display
