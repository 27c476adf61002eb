// The automation layer: what tests and the remote control read of the
// screen (the windows, a window's client, the cursor, the bells, pictures
// of windows) and the input they give as a person would. It is written once
// over the window model every screen keeps, so it works alike on each; the
// real screen's own input goes through the same model calls.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Display.h>

namespace display {

// What the automation reads of a window's contents and how it chooses a menu
// item, implemented by the window's client beside WindowClient. Every call
// may come from any thread and must not block longer than the timeout
// (microseconds); an empty answer means the window is busy.
class AutomatedWindow
{
public:
    virtual ~AutomatedWindow() = default;

    // True while the window's looper is inside a message handler or has
    // messages waiting.
    virtual bool DisplayBusy() = 0;
    // The view tree and the menus as JSON arrays.
    virtual std::optional<std::string> DisplayDescribeViews(bigtime_t timeout) = 0;
    virtual std::optional<std::string> DisplayDescribeMenus(bigtime_t timeout) = 0;
    // Opens a menu of the window's menu bar and chooses an item; B_BUSY when
    // the window could not be locked in time.
    virtual status_t DisplayInvokeMenu(const std::string& menu, const std::string& item,
                                       bigtime_t timeout) = 0;
};

class Automation
{
public:
    explicit Automation(Display& screen);

    Display& Screen() const { return screen; }

    std::vector<WindowInfo> Windows() const;
    // Calls the window's client, which stays valid for the call even if the
    // window is being removed meanwhile; false if there is no such window.
    bool WithClient(int32 id, const std::function<void(WindowClient*)>& call) const;
    // The same for the window's automated side; a client without one is
    // not called. False if there is no such window.
    bool WithAutomated(int32 id, const std::function<void(AutomatedWindow*)>& call) const;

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
