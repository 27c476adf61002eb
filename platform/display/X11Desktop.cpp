// The X11 desktop's services for the real screen.
#include <X11Desktop.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <Display.h>
#include <WindowFraming.h>

#ifdef VORN_HAVE_SDL2
#include <SDL.h>
#include <SDL_syswm.h>
#endif

#ifdef VORN_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#endif

namespace display {

#ifdef VORN_HAVE_X11

namespace {

// The quiet connection looks at other programs' windows, which may go away
// at any moment. Xlib's default answer to such an error ends the process;
// on this connection an error only fails the request. Errors of other
// connections go to the handler that was there.
::Display* quietConnection = nullptr;
// Set once by InstallErrorHandler; errors that QuietErrors does not swallow are passed to it.
XErrorHandler previousErrorHandler = nullptr;

// Xlib ignores the returned value; what counts is that the handler returns at all, since then the
// program goes on and only the request is lost.
int QuietErrors(::Display* display, XErrorEvent* error)
{
    if (display == quietConnection)
        return 0;
    // On the other connections too: a window of ours that is going (a menu
    // that closed while requests for it were on their way) is no reason to
    // end the program.
    if (error->error_code == BadWindow) {
        fprintf(stderr, "display: X request %d.%d on a window that has gone (ignored)\n",
                int(error->request_code), int(error->minor_code));
        return 0;
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

// The application's icons as _NET_WM_ICON: each one's width, height and
// pixels, one CARDINAL (a long to Xlib) per value.
void SetIconProperty(::Display* display, ::Window window)
{
    std::vector<IconImage> icons = ApplicationIcons();
    std::vector<long> values;
    for (const IconImage& icon : icons) {
        values.push_back(icon.width);
        values.push_back(icon.height);
        // Widens each pixel to a long, because Xlib reads format 32 data as an array of longs even
        // where a long has 64 bits. An icon of 16 by 16 with its 256 pixels adds 258 values.
        values.insert(values.end(), icon.pixels.begin(), icon.pixels.end());
    }
    if (values.empty())
        return;
    Atom property = XInternAtom(display, "_NET_WM_ICON", False);
    XChangeProperty(display, window, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values.data()), int(values.size()));
}

// Gives 0 for no usable scale. The whole text must be a number from 1 to 4: "2" gives 2, while
// "1.5" stops at the point and "5" is out of range, so both give 0.
int32 ParseScale(const char* value)
{
    if (!value || !*value)
        return 0;
    char* end = nullptr;
    long number = strtol(value, &end, 10);
    if (*end != 0 || number < 1 || number > 4)
        return 0;
    return int32(number);
}

} // namespace

// Xlib keeps one error handler for the whole process, so this one also sees the errors of
// connections opened elsewhere.
void InstallErrorHandler()
{
    // Once: SDL wraps the handler it finds in one of its own, which calls
    // it; putting this one in place again would have it call SDL's, and
    // SDL's call it back.
    static std::once_flag installed;
    std::call_once(installed, [] { previousErrorHandler = XSetErrorHandler(QuietErrors); });
}

// Null when the X server cannot be reached. The handler is in place before the connection exists,
// so no request on it meets Xlib's default one.
void* OpenQuietConnection()
{
    InstallErrorHandler();
    ::Display* display = XOpenDisplay(nullptr);
    // Only one connection is quiet at a time: opening another moves the quiet treatment to the new
    // one.
    if (display)
        quietConnection = display;
    return display;
}

// GDK_SCALE comes first and works without a connection; the Xft.dpi resource is asked only when it
// gives nothing. 0 means that neither named a scale.
int32 DesktopScale(void* connection)
{
    int32 scale = ParseScale(getenv("GDK_SCALE"));
    if (scale != 0 || !connection)
        return scale;
    XrmInitialize();
    // The string belongs to the connection and is not freed here; the database made from it is.
    if (const char* resources = XResourceManagerString(static_cast<::Display*>(connection))) {
        XrmDatabase database = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value;
        if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
            double dpi = atof(value.addr);
            // 96 dpi counts as scale 1. Below 144 the result stays 0; 144 is 1.5 and rounds to 2,
            // 240 is 2.5 and rounds to 3, and 480 would be 5 but is held at 4.
            if (dpi >= 144)
                scale = std::clamp(int32(std::lround(dpi / 96)), 1, 4);
        }
        XrmDestroyDatabase(database);
    }
    return scale;
}

void RingBell(void* connection)
{
    if (!connection)
        return;
    XBell(static_cast<::Display*>(connection), 0);
    // XBell only queues the request; without the flush the bell would wait for later traffic on
    // the connection.
    XFlush(static_cast<::Display*>(connection));
}

// The caller owns the surface returned and destroys it. Null means there was no connection or the
// server gave no picture.
cairo_surface_t* CaptureScreen(void* connection)
{
    if (!connection)
        return nullptr;
    auto* display = static_cast<::Display*>(connection);
    ::Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, root, &attributes))
        return nullptr;
    XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
    uint8* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Counts the zero bits below a colour mask: 0xff0000 gives 16, 0xff00 gives 8 and 0xff gives
    // 0. An empty mask ends the loop at once and gives 0.
    auto shift = [](unsigned long mask) {
        int bits = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            bits++;
        }
        return bits;
    };
    int redShift = shift(image->red_mask), greenShift = shift(image->green_mask),
        blueShift = shift(image->blue_mask);
    for (int y = 0; y < attributes.height; y++) {
        // Rows are found by cairo's stride, which may be wider than the pixels in them.
        auto* row = reinterpret_cast<uint32*>(data + y * stride);
        for (int x = 0; x < attributes.width; x++) {
            unsigned long pixel = XGetPixel(image, x, y);
            uint32 r = uint32((pixel & image->red_mask) >> redShift);
            uint32 g = uint32((pixel & image->green_mask) >> greenShift);
            uint32 b = uint32((pixel & image->blue_mask) >> blueShift);
            // With masks 0xff0000, 0xff00 and 0xff, pixel 0x3366cc splits into 0x33, 0x66 and 0xcc
            // and is stored as 0xff3366cc.
            row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    // Cairo has to be told that its memory was written directly, or it may go on using what it
    // knew before.
    cairo_surface_mark_dirty(surface);
    XDestroyImage(image);
    return surface;
}

// The connection must not be null; unlike its neighbours, this function does not check. The
// requests are only queued, as nothing here flushes them.
void DecorateWindow(void* connection, unsigned long xWindow, const WindowStyle& style)
{
    auto* display = static_cast<::Display*>(connection);
    ::Window window = ::Window(xWindow);
    // What the window manager may offer on the frame: no zoom button where
    // the window asks for none, and so on.
    struct
    {
        // Each field has the size of a long, so the struct can be handed over as five format 32
        // values. Keep the order and the count together.
        unsigned long flags, functions, decorations;
        long inputMode;
        unsigned long status;
    } hints{};
    constexpr unsigned long kFunctions = 1, kDecorations = 2;
    constexpr unsigned long kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32;
    // Borderless windows and pop-ups get no such property. A Normal window with everything allowed
    // gets 4 + 2 + 8 + 16 + 32 = 62 as its functions.
    if (style.kind == WindowStyle::Kind::Normal || style.kind == WindowStyle::Kind::Modal ||
        style.kind == WindowStyle::Kind::Floating) {
        hints.flags = kFunctions | kDecorations;
        hints.decorations = 1; // all
        hints.functions = kMove;
        if (style.resizable)
            hints.functions |= kResize;
        if (style.minimizable && style.kind == WindowStyle::Kind::Normal)
            hints.functions |= kMinimize;
        // Zooming changes the size, so a window of fixed size is not offered it even when zoomable
        // is set.
        if (style.zoomable && style.resizable)
            hints.functions |= kMaximize;
        if (style.closable)
            hints.functions |= kClose;
        Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
        XChangeProperty(display, window, motif, motif, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&hints), 5);
    }
    if (style.kind == WindowStyle::Kind::Modal) {
        Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&dialog), 1);
    }
    if (style.avoidFocus || style.kind == WindowStyle::Kind::PopUp) {
        XWMHints* wmHints = XAllocWMHints();
        // Only fields named in flags count, so without InputHint the False below would be ignored.
        wmHints->flags = InputHint;
        wmHints->input = False;
        XSetWMHints(display, window, wmHints);
        XFree(wmHints);
    }
    // The program's name in the window's class, for task bars.
    XClassHint* classHint = XAllocClassHint();
    classHint->res_name = const_cast<char*>("VornManager");
    classHint->res_class = const_cast<char*>("VornManager");
    XSetClassHint(display, window, classHint);
    XFree(classHint);
    SetIconProperty(display, window);
}

unsigned long FocusedWindow(void* connection)
{
    if (!connection)
        return 0;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(static_cast<::Display*>(connection), &focus, &revert);
    // None and PointerRoot are special values of the focus, not windows that could be compared
    // with one of ours.
    if (focus == None || focus == PointerRoot)
        return 0;
    return focus;
}

// On success x and y are relative to the given window. False also comes when the pointer is on
// another X screen.
bool QueryPointer(void* connection, unsigned long window, int& x, int& y)
{
    if (!connection || !window)
        return false;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0;
    unsigned mask = 0;
    return XQueryPointer(static_cast<::Display*>(connection), ::Window(window), &root, &child,
                         &rootX, &rootY, &x, &y, &mask);
}

bool WindowManagerRuns(void* connection)
{
    if (!connection)
        return false;
    auto* display = static_cast<::Display*>(connection);
    // True asks for the atom only if it already exists; if no program has ever named it, the root
    // window cannot have the property.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) != Success)
        return false;
    // Xlib may allocate data even for an empty property, so it is freed whatever the count.
    if (data)
        XFree(data);
    return count > 0;
}

#else

void InstallErrorHandler() {}

void* OpenQuietConnection()
{
    return nullptr;
}

// Without X11 the answer is 0 in every case; GDK_SCALE is not read here.
int32 DesktopScale(void*)
{
    return 0;
}

void RingBell(void*) {}

cairo_surface_t* CaptureScreen(void*)
{
    return nullptr;
}

void DecorateWindow(void*, unsigned long, const WindowStyle&) {}

unsigned long FocusedWindow(void*)
{
    return 0;
}

bool QueryPointer(void*, unsigned long, int&, int&)
{
    return false;
}

bool WindowManagerRuns(void*)
{
    return false;
}

#endif

#ifdef VORN_HAVE_SDL2
// False leaves both outputs untouched. The connection returned is SDL's own, so the caller must
// not close it.
bool X11WindowOf(void* sdlWindow, void*& connection, unsigned long& window)
{
    SDL_SysWMinfo info;
    // SDL reads the version to learn which layout of the struct the caller expects, so it must be
    // filled in before the call.
    SDL_VERSION(&info.version);
    // The subsystem decides which member of the union is valid; under another one, such as
    // Wayland, the x11 fields mean nothing.
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    connection = info.info.x11.display;
    window = info.info.x11.window;
    return true;
}
#endif

} // namespace display
