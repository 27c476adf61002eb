// The window model both screens share: the windows with their frames, titles
// and pixels in memory, their order and activation, the pointer's routing
// (hover, grab, leaving), keys to the active window, the cursor, bell and
// clipboard as last set, and screenshots as PNG files. The headless screen is
// this model alone; the sdl screen keeps one beside the desktop's windows.
// The automation layer (Automation.h) reads and drives it for either.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <Display.h>

namespace display {

class WindowModel
{
public:
    WindowModel(int32 width, int32 height);
    ~WindowModel();
    WindowModel(const WindowModel&) = delete;
    WindowModel& operator=(const WindowModel&) = delete;

    BRect ScreenFrame() const;

    int32 AddWindow(WindowClient* client, BRect frame, const std::string& title);
    void RemoveWindow(int32 id);
    void SetFrame(int32 id, BRect frame);
    void SetTitle(int32 id, const std::string& title);
    void Show(int32 id);
    void Hide(int32 id);
    void Activate(int32 id, bool active);
    void Present(int32 id, cairo_surface_t* surface, BRect dirty);
    // A window's pixels are white until it first presents; they are made
    // when first needed, or here beforehand, on the calling thread and
    // without the model's lock: a window that was just shown draws its first
    // pixels on its own thread meanwhile.
    void MakePixels(int32 id);

    void SetCursor(std::shared_ptr<const CursorImage> cursor);
    std::shared_ptr<const CursorImage> Cursor() const;
    void Beep();
    int32 Beeps() const;
    status_t SetClipboard(const std::string& text);
    std::string Clipboard() const;

    std::vector<WindowInfo> Windows() const;
    bool WithClient(int32 id, const std::function<void(WindowClient*)>& call);

    status_t MovePointer(int32 id, BPoint where, uint32 modifiers);
    status_t PressPointer(int32 id, BPoint where, uint32 buttons, int32 clicks, uint32 modifiers);
    status_t ReleasePointer(int32 id, BPoint where, uint32 modifiers);
    // The pointer left the window for a place this screen does not know
    // (the desktop, another program): the window hears it leave where the
    // pointer was last seen over it. A pointer already over another of its
    // windows has left it before.
    void PointerLeft(int32 id, uint32 modifiers);
    status_t TypeKey(int32 id, const KeyEvent& key);
    status_t RequestClose(int32 id);

    status_t Screenshot(int32 id, const std::string& path);
    status_t ScreenshotScreen(const std::string& path);

private:
    struct Window
    {
        int32 id = 0;
        WindowClient* client = nullptr;
        BRect frame;
        std::string title;
        bool shown = false;
        bool removed = false;
        int32 inUse = 0;
        // Null until made, white, of the frame's size.
        cairo_surface_t* pixels = nullptr;
        bool makingPixels = false;
    };

    // A call to a client, made after the display's lock is released.
    struct Delivery
    {
        std::shared_ptr<Window> window;
        std::function<void(WindowClient*)> call;
    };

    std::shared_ptr<Window> Find(int32 id) const;
    // The window as input finds it: B_BAD_VALUE when there is none,
    // B_NOT_ALLOWED when it is hidden.
    status_t FindShown(int32 id, std::shared_ptr<Window>& window) const;
    // Where a press or release goes: the window holding the pointer's grab,
    // else the window it happened in.
    std::shared_ptr<Window> PointerTarget(const std::shared_ptr<Window>& window) const;
    void Raise(const std::shared_ptr<Window>& window);
    // The window's pixels, made now unless MakePixels is making them.
    cairo_surface_t* PixelsOf(std::unique_lock<std::mutex>& locked, Window& window);
    void ActivateLocked(int32 id, std::vector<Delivery>& out);
    void MoveLocked(const std::shared_ptr<Window>& window, BPoint screen, uint32 modifiers,
                    std::vector<Delivery>& out);
    PointerEvent MakeEvent(PointerEvent::Kind kind, const Window& window, BPoint screen,
                           uint32 modifiers) const;
    // Runs the calls without the lock; a window being removed waits for them.
    void Deliver(std::unique_lock<std::mutex>& locked, std::vector<Delivery>& deliveries);

    int32 width;
    int32 height;
    mutable std::mutex lock;
    std::condition_variable released;
    std::condition_variable pixelsMade;
    // Back to front.
    std::vector<std::shared_ptr<Window>> windows;
    int32 nextId = 1;
    int32 activeId = 0;
    BPoint pointer{-1, -1};
    int32 pointerWindow = 0;
    int32 grabWindow = 0;
    uint32 heldButtons = 0;
    std::shared_ptr<const CursorImage> cursor;
    int32 beeps = 0;
    std::string clipboard;
};

} // namespace display
