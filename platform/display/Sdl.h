// The real screen on SDL2: every window of the program is a top-level window
// of the desktop. The bookkeeping of windows, pointer routing and activation
// is the window model the headless screen is made of too, so both screens
// behave alike and the remote control works on either; this backend adds the
// desktop's windows, input, cursor, clipboard and bell.
//
// All SDL calls run on the backend's own thread. The Display methods, called
// from the windows' threads, only queue work for it and wake it; input from
// the desktop is turned into the same calls the remote control makes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Display.h>
#include <WindowFraming.h>
#include <WindowModel.h>

namespace display {

class Sdl : public Display
{
public:
    // Starts the backend's thread and opens the desktop; null when no SDL
    // video driver can be started (no display reachable). scale is the
    // number of screen pixels per window pixel; 0 takes the desktop's.
    static Sdl* Create(int32 scale);
    ~Sdl() override;
    // Ends the backend's thread (the desktop windows close); calls made
    // afterwards are queued and never served. Used when the process exits.
    void Stop();

    const char* Name() const override { return "sdl"; }
    void Finish() override { Stop(); }
    BRect ScreenFrame() const override;
    bool Settled(uint64& asked) const override;
    int32 Scale() const { return scale; }

    int32 AddWindow(WindowClient* client, BRect frame, const std::string& title) override;
    void RemoveWindow(int32 id) override;
    void SetFrame(int32 id, BRect frame) override;
    void SetTitle(int32 id, const std::string& title) override;
    void Show(int32 id) override;
    void Hide(int32 id) override;
    void Activate(int32 id, bool active) override;
    void Present(int32 id, cairo_surface_t* surface, BRect dirty) override;
    void PrepareFirstPresent(int32 id) override { model.MakePixels(id); }

    void SetCursor(std::shared_ptr<const CursorImage> cursor) override;
    void Beep() override;
    status_t SetClipboard(const std::string& text) override;
    status_t StartDrag(std::shared_ptr<DragSession> session) override;
    std::string Clipboard() const override;

    WindowModel& Model() override { return model; }

    // The X screen as it is, windows of other programs included.
    status_t ScreenshotScreen(const std::string& path) override;

    // The SDL window id (for xdotool and xprop: the X window id) of a window;
    // 0 while it has none.
    uint32 NativeWindow(int32 id) const;

private:
    struct Native;
    class Thread;

    Sdl();
    bool Start(int32 scale);
    std::shared_ptr<Native> FindNative(int32 id) const;
    // Queues work for the SDL thread.
    void Post(std::function<void()> work);
    // Runs work on the SDL thread and waits at most timeout microseconds
    // for it; false when it did not finish in time.
    bool Call(std::function<void()> work, bigtime_t timeout) const;

    // On the SDL thread.
    void Run();
    void RunQueued();
    // Input from the desktop (SdlEvents.cpp): each handler takes an
    // SDL_Event of its family.
    void HandleEvent(const void* event);
    void HandleWindowEvent(const void* event);
    void HandlePointerMotion(const void* event);
    void HandlePointerButton(const void* event);
    void HandleWheel(const void* event);
    void HandleKeyboard(const void* event);
    void CreateNative(Native& native);
    // Where a window of that frame and style goes on the screen, in screen
    // pixels: the frame at the scale, inside the desktop's work area where
    // it would reach out of it: moved first, and shrunk only where it is
    // larger than the work area. Menus are placed as they ask.
    struct ScreenRect
    {
        int x = 0, y = 0, w = 0, h = 0;
    };
    ScreenRect Placement(BRect frame, const WindowStyle& style) const;
    // Tells the window where the desktop has it, once that differs from
    // what the window knows.
    void ReportPlacement(Native& native);
    // Once the desktop has framed a shown window: moves it (and shrinks it
    // only where it must) so that it lies in the work area with its frame.
    void FitToWorkArea(Native& native);
    void DestroyNative(Native& native);
    void Render(Native& native);
    void UploadPending(Native& native);
    int32 WindowOf(uint32 sdlWindow) const;
    void ApplyCursor();
    // Does the desktop's keyboard focus lie in one of this program's windows?
    bool KeyboardIsOurs() const;
    // Where the pointer is now over the window, in its pixels, as the X
    // server says; false without an answer (a window that has gone).
    bool PointerOver(int32 id, int& x, int& y) const;
    // Runs a drag out onto the desktop (XDND) while the real pointer's
    // button is held.
    void DesktopDrag(const std::shared_ptr<DragSession>& session);
    // Gives the keyboard back to the window that had it last when a window
    // went and no window manager is there to do it.
    void FocusWithoutWindowManager();

    // The windows as the program sees them; its screen only matters where
    // the desktop cannot be photographed (no X server).
    WindowModel model{1280, 1024};
    int32 scale = 1;
    BRect screen;
    std::thread thread;
    uint32 wakeEvent = 0;

    mutable std::mutex queueLock;
    mutable std::deque<std::function<void()>> queue;
    mutable bool wakePosted = false;
    // Work items posted so far, and whether the screen thread runs some.
    mutable uint64 asked = 0;
    mutable bool working = false;

    mutable std::mutex nativeLock;
    std::map<int32, std::shared_ptr<Native>> natives;

    // SDL thread only.
    std::map<uint32, int32> bySdlId;
    std::shared_ptr<const CursorImage> wantedCursor;
    void* sdlCursor = nullptr;
    uint32 buttonsDown = 0;
    int32 pressWindow = 0;
    std::map<int32, std::string> keysDown; // scancode -> bytes sent
    int32 textScancode = -1;
    void* x11 = nullptr;    // the X connection of bell and screenshots
    void* sdlX11 = nullptr; // SDL's own X connection
    int32 lastFocused = 0;  // the last window that had the keyboard
    std::vector<int32> focusOrder;
    bool dragging = false;
    bool stopping = false;
};

} // namespace display

// The sdl screen is a module of its own, loaded only when it is chosen
// (Display.cpp); this is its entry point, looked up by this name. Null as
// Sdl::Create.
extern "C" display::Display* VornSdlScreenCreate(int32 scale);
