// The screen as the kits see it: top-level windows with their pixels, the
// pointer and the keyboard, the cursor, the bell and the clipboard. Input
// goes to the window it is meant for through its WindowClient, which turns
// it into messages on the window's queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <cairo.h>

#include <Rect.h>
#include <SupportDefs.h>

namespace display {

struct PointerEvent
{
    enum class Kind
    {
        Down,
        Up,
        Moved,
        // The pointer left the window (to another window or off it).
        Exited
    };

    Kind kind = Kind::Moved;
    BPoint where;       // window coordinates
    BPoint screenWhere; // screen coordinates
    uint32 buttons = 0; // buttons held after the event
    uint32 modifiers = 0;
    int32 clicks = 1;
    bigtime_t when = 0;
};

struct KeyEvent
{
    bool down = true;
    std::string bytes; // UTF-8 of the character the key gives
    int32 key = 0;     // raw key code
    uint32 modifiers = 0;
    bigtime_t when = 0;
};

// Where the screen delivers a window's input; the window turns it into
// messages on its queue. A client that the automation can read as well is
// also an AutomatedWindow (Automation.h), and one whose desktop window
// takes a style a WindowFraming (WindowFraming.h).
class WindowClient
{
public:
    virtual ~WindowClient() = default;

    virtual void DisplayPointer(const PointerEvent& event) = 0;
    virtual void DisplayKey(const KeyEvent& event) = 0;
    virtual void DisplayActivated(bool active) = 0;
    virtual void DisplayCloseRequested() = 0;
};

// A cursor as pixels: premultiplied ARGB, width * height values.
struct CursorImage
{
    int32 width = 0;
    int32 height = 0;
    int32 hotX = 0;
    int32 hotY = 0;
    std::vector<uint32> pixels;
};

// A drag that a view started: what it offers, described for the remote
// control (a JSON object) and as the desktop's programs take it, its image,
// and how a drop into a folder completes it as a file manager would
// (creating the file and answering the view). The drop returns an empty text
// or what went wrong.
struct DragSession
{
    int32 window = 0;
    std::string description;
    // From the dragged message: whether its actions include a copy into a
    // folder, and the first values of its clip name, web address and text
    // ("be:clip_name", "be:url", "text/plain"), empty for none.
    bool offersCopy = false;
    std::string clipName;
    std::string url;
    std::string text;
    // Premultiplied ARGB32, or null; owned by the session.
    cairo_surface_t* image = nullptr;
    BPoint hotSpot;
    // Creates the dropped file in directory: as name, or, where a file of
    // that name is there, as "name 2", "name 3" ..., the name it took left
    // in name. Returns "" or why it failed.
    std::function<std::string(const std::string& directory, std::string& name)> dropInFolder;
    // An address of the program as the desktop's other programs need it
    // (a file on the boot volume by its host path); unset for the same.
    std::function<std::string(const std::string& address)> desktopAddress;

    DragSession() = default;
    DragSession(const DragSession&) = delete;
    DragSession& operator=(const DragSession&) = delete;
    ~DragSession()
    {
        if (image)
            cairo_surface_destroy(image);
    }
};

struct WindowInfo
{
    int32 id = 0;
    std::string title;
    BRect frame;
    bool shown = false;
    bool active = false;
    WindowClient* client = nullptr;
};

class WindowModel;

// The screen backend: the few calls by which the kits put windows and
// their pixels on a screen, set the cursor, ring the bell, use the
// clipboard and drag. Every screen keeps its windows in a window model
// (WindowModel.h); what tests and the remote control read and how they give
// input is the automation layer over that model (Automation.h), the same
// for every screen.
class Display
{
public:
    virtual ~Display() = default;

    virtual const char* Name() const = 0;
    // Whether a call on the screen, from whatever thread, may use
    // descriptors that other threads opened (the sdl screen's connections
    // to the desktop): a thread that calls it then shares the process's
    // descriptor table.
    virtual bool SharesDescriptors() const { return true; }
    // The program's run has ended and the process is about to exit: a
    // screen with a thread of its own ends it now, before the exit tears
    // down what that thread may still draw with (the desktop's drivers).
    // Nothing is shown afterwards.
    virtual void Finish() {}
    // The screen in screen coordinates, inclusive.
    virtual BRect ScreenFrame() const = 0;

    // Windows: ids are small integers, unique for the life of the process.
    // frame is the content area in screen coordinates.
    virtual int32 AddWindow(WindowClient* client, BRect frame, const std::string& title) = 0;
    // After this returns no call reaches the client any more.
    virtual void RemoveWindow(int32 id) = 0;
    virtual void SetFrame(int32 id, BRect frame) = 0;
    virtual void SetTitle(int32 id, const std::string& title) = 0;
    virtual void Show(int32 id) = 0;
    virtual void Hide(int32 id) = 0;
    virtual void Activate(int32 id, bool active) = 0;
    // Puts the given part (window coordinates) of the window's pixels on the
    // screen; the surface is the window's, of the frame's size.
    virtual void Present(int32 id, cairo_surface_t* surface, BRect dirty) = 0;
    // Makes on the calling thread what the window's first Present needs,
    // so that the window's own thread, drawing its first pixels meanwhile,
    // does not make it; by default the first Present does.
    virtual void PrepareFirstPresent(int32) {}

    // Null restores the default cursor.
    virtual void SetCursor(std::shared_ptr<const CursorImage> cursor) = 0;
    virtual void Beep() = 0;

    virtual status_t SetClipboard(const std::string& text) = 0;
    virtual std::string Clipboard() const = 0;

    // Drag and drop: the drag on offer until it is dropped or another one
    // starts. A backend that joins the desktop's drag and drop overrides
    // these; by default the session is kept for the remote control.
    virtual status_t StartDrag(std::shared_ptr<DragSession> session)
    {
        std::lock_guard guard(dragLock);
        drag = std::move(session);
        return B_OK;
    }
    virtual std::shared_ptr<DragSession> CurrentDrag() const
    {
        std::lock_guard guard(dragLock);
        return drag;
    }
    virtual void EndDrag(const std::shared_ptr<DragSession>& session)
    {
        std::lock_guard guard(dragLock);
        if (drag == session)
            drag.reset();
    }

    // Whether the screen has done all the work asked of it so far (windows
    // shown, pixels put up); asked is how much work was asked for until
    // now, so that a caller can tell none came in between two looks.
    virtual bool Settled(uint64& asked) const
    {
        asked = 0;
        return true;
    }

    // PNG of the whole screen: the window model's picture of it (windows
    // at their frames), or the desktop as it is.
    virtual status_t ScreenshotScreen(const std::string& path) = 0;

    // The windows as the program sees them, which the automation reads and
    // drives.
    virtual WindowModel& Model() = 0;

private:
    mutable std::mutex dragLock;
    std::shared_ptr<DragSession> drag;
};

// The process's display, made on first use: VORN_DISPLAY=sdl|headless
// chooses; without it sdl where one is reachable, else headless. With
// VORN_DISPLAY_CONTROL=PATH the remote control serves on that socket.
Display& Get();
// The sdl screen alone, loaded from its module (a program on the headless
// screen never loads SDL2): a new one at scale (0 for the desktop's), or
// null, having said why, when the module or the desktop is not there. Get
// makes its sdl screen with it.
Display* LoadSdlScreen(int32 scale);

// The application's icon at each size it has, for the window manager and
// task bars: straight (not premultiplied) ARGB, rows from the top.
struct IconImage
{
    int32 width = 0;
    int32 height = 0;
    std::vector<uint32> pixels;
};
// Keeps PNG files' bytes as the application's icons; windows that come on
// the screen afterwards carry them. They are decoded when first asked for
// (one that does not decode is left out).
void SetApplicationIcons(const std::vector<std::string>& pngFiles);
std::vector<IconImage> ApplicationIcons();

// Is the display already made? Lets code avoid creating it at exit.
bool Exists();

// The pixels a window covers along one extent of its frame (Width() or
// Height()): a frame holds its right and bottom edges, so 0 is one pixel.
int32 PixelSize(float extent);
// A white surface of width by height pixels, or of the pixels a window with
// that frame covers.
cairo_surface_t* NewWhiteSurface(int32 width, int32 height);
cairo_surface_t* NewWhiteSurface(BRect frame);

} // namespace display
