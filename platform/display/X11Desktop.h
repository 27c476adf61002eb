// The X11 desktop's services that SDL does not offer the real screen: a
// quiet connection of its own, the desktop's scale, the bell, a screenshot of
// the X screen, the window manager's hints and the program's icon on a
// window, the keyboard focus, the pointer over a window and whether a window
// manager runs. Connections and windows are Xlib's (::Display*, ::Window),
// passed untyped so the screen needs no X11 headers. Without X11 in the
// build every call does nothing and answers "none".
#pragma once

#include <cairo.h>

#include <SupportDefs.h>

namespace display {

struct WindowStyle;

// Puts the screen's X error handler in place: on SDL's connections an error
// for a window that has gone (a menu that closed while requests for it were
// on their way) is logged and ignored. Called before SDL starts: when SDL
// quits it puts back the handler that was there before its start and only
// then closes its connections, which reads the errors they still hold (a
// wake-up sent to a window that had just gone, say); Xlib's own handler
// would end the process there.
void InstallErrorHandler();

// Opens a connection of the screen's own on which an X error (a request for
// another program's window, or one of ours, that has gone) only fails the
// request. Null when the X server cannot be reached.
void* OpenQuietConnection();

// The desktop's scale: GDK_SCALE where the session sets it (1 to 4), else
// the font resolution of the X resources (Xft.dpi) in steps of 96 dpi from
// 144 dpi up, at most 4; 0 for none.
int32 DesktopScale(void* connection);

void RingBell(void* connection);

// The X screen as it is, other programs' windows included, as an RGB24
// surface; null without an answer.
cairo_surface_t* CaptureScreen(void* connection);

// The X connection and window of an SDL window (an SDL_Window*); false on
// another video driver. Only with SDL in the build.
bool X11WindowOf(void* sdlWindow, void*& connection, unsigned long& window);

// What the window manager may offer on the window's frame (no zoom button
// where the window asks for none, and so on), whether it takes the
// keyboard, the program's name in its class and the program's icons.
void DecorateWindow(void* connection, unsigned long window, const WindowStyle& style);

// The window that has the keyboard; 0 for none (nobody or the root the
// pointer is in).
unsigned long FocusedWindow(void* connection);

// Where the pointer is over the window, in its pixels; false without an
// answer (a window that has gone).
bool QueryPointer(void* connection, unsigned long window, int& x, int& y);

// Does a window manager run (one that names itself on the root window)?
bool WindowManagerRuns(void* connection);

} // namespace display
