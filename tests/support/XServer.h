// The real screen of a test: a private X server (Xvfb), a window manager
// from the desktop (openbox), the pointer and keyboard moved by xdotool as
// a hand moves them, and photographs of the X screen.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include <gtest/gtest.h>

#include <cairo.h>

// The kits' headers the real-screen tests use come before the X headers,
// whose macros they would trip over.
#include <AppDefs.h>
#include <Application.h>
#include <Entry.h>
#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include "Program.h"

// Last: the X headers define macros (Bool, None, Status) that other headers
// would trip over.
#ifdef VORN_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#if defined(VORN_HAVE_SDL2) && defined(VORN_HAVE_X11)

namespace vorn::test {

// An X server of the test's own, on a display number it finds free itself.
class XServer
{
public:
    explicit XServer(const std::string& size = "1024x768");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ok() const { return x != nullptr; }
    const std::string& Name() const { return name; }

    // The X screen now, as an image; written to path when given.
    cairo_surface_t* Grab(const std::string& path = std::string()) const;
    // The window with that title, a shown one where there are several (one
    // being replaced, say), or 0. A window manager puts the programs'
    // windows into frames of its own: they are looked for below the top.
    ::Window Find(const std::string& title) const;
    // The window's content area on the screen: left, top, width, height.
    std::vector<int> Geometry(::Window window) const;
    bool Viewable(::Window window) const;
    // Waits until the program's window of that title is on this screen
    // where the program placed it (to the program's own pixel, which at
    // scale 2 is two of the screen's), also once a window manager has
    // framed it. The program calls a window shown before the X server maps
    // it: the pointer's motion and presses before then go to whatever was
    // under it. A test failure says where it is when it is elsewhere.
    bool Placed(Program& program, int id, const std::string& title, int scale = 1) const;
    // Presses the window's close box: the window manager's request to close.
    void RequestClose(::Window window) const;
    // xdotool with the given arguments against this server; its exit
    // status, a test failure when it failed.
    int Xdo(const std::vector<std::string>& arguments) const;

    ::Display* x = nullptr;

private:
    void FindBelow(::Window window, const std::string& title, int depth, ::Window& found) const;

    pid_t pid = -1;
    std::string name;
    std::string log;
};

// A program (by default build/VornManager) on the server's sdl screen,
// with "NAME=value" entries for its environment.
Program::Launch OnScreen(const XServer& server, const std::string& executable = std::string(),
                         const std::vector<std::string>& environment = {});

// A window manager from the desktop (openbox) managing the X server's
// windows: frames, placement and the keyboard focus are then its.
class WindowManager
{
public:
    explicit WindowManager(const XServer& server);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool Ok() const { return ready; }

private:
    // A window manager that has taken the screen names its check window on
    // the root window.
    bool Running() const;

    const XServer& server;
    pid_t pid = -1;
    bool ready = false;
    std::string log;
    std::string home;
};

// The real pointer and keyboard of the X server, as a hand moves them:
// glides of several steps (never a jump onto a target), presses and
// releases, by xdotool. Points are the program's screen coordinates; the
// hand multiplies them by the screen's scale.
class Hand
{
public:
    Hand(const XServer& server, int scale) : server(server), scale(scale) {}

    // Where the pointer is, in X pixels.
    std::pair<int, int> Position() const;
    // From where the pointer is to the point, in steps of at most eight X
    // pixels (at least four steps), a little time between them.
    void Glide(double x, double y);
    void Press(int button = 1);
    void Release(int button = 1);
    // Glides there, then presses and releases; clicks of a double click
    // come 80 ms apart.
    void Click(double x, double y, int button = 1, int clicks = 1);
    // Glides to from, presses, glides to to, releases.
    void Drag(double fromX, double fromY, double toX, double toY);
    // Keys as xdotool names them ("F10", "ctrl+g", "Down").
    void Key(const std::string& keys);
    // Wheel turns where the pointer is: down (away from the person) or up.
    void Wheel(int turns, bool down = true);

    int Scale() const { return scale; }

private:
    const XServer& server;
    int scale;
};

// The colour of one pixel of an image of the screen.
rgb_color PixelAt(cairo_surface_t* surface, int x, int y);
// The same colour, alpha aside.
bool Same(rgb_color a, rgb_color b);
// Where a test's photograph of the screen goes.
std::string ShotPath(const char* name);

inline const rgb_color kPanel{216, 216, 216, 255};
inline const rgb_color kRed{255, 0, 0, 255};

} // namespace vorn::test

// Skips the test where the real screen's programs are missing; then starts
// the X server named server.
#define REQUIRE_REAL_SCREEN(server)                                                                \
    if (vorn::test::FindProgram("Xvfb").empty() || vorn::test::FindProgram("xdotool").empty())     \
        GTEST_SKIP() << "Xvfb or xdotool is not installed (tools/deps installs them)";             \
    vorn::test::XServer server;                                                                    \
    ASSERT_TRUE(server.Ok()) << "Xvfb did not start"

#endif
