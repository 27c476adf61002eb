// The real screen of a test: Xvfb, openbox and xdotool.
#include "XServer.h"

#if defined(VORN_HAVE_SDL2) && defined(VORN_HAVE_X11)

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestVolume.h"

namespace vorn::test {

// Drives a real X screen for a test. The constructor starts Xvfb, learns its display number
// through a pipe and opens a connection; if one of these steps fails, x stays null and Ok() is
// false. The window queries, the window manager and the hand use that connection or its display
// name, so they need an Ok() server that outlives them. Input goes out as xdotool runs, while
// positions, titles and pixels are read back through Xlib, and Placed compares those positions
// with the frame the program itself reports.
XServer::XServer(const std::string& size)
{
    std::string program = FindProgram("Xvfb");
    if (program.empty())
        return;
    int fds[2];
    if (pipe(fds) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 3 in the child is the one -displayfd names: Xvfb picks a free display and writes
    // its number and a newline there once it is ready for clients.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    log = std::string(::testing::TempDir()) + "vorn-xvfb-" + std::to_string(getpid()) + ".log";
    pid = Spawn({program, "-displayfd", "3", "-screen", "0", size + "x24", "-nolisten", "tcp"},
                {"PATH=/usr/bin:/bin"}, log, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a server that dies early ends the pipe; read then
    // returns 0 and the loop stops before the deadline.
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (pid > 0 && number.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        if (poll(&wait, 1, 200) <= 0)
            continue;
        char buffer[32];
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, size_t(got));
    }
    close(fds[0]);
    // Only the newline proves the number complete: "1" might be the start of "12\n", which gives
    // ":12".
    if (number.find('\n') == std::string::npos)
        return;
    name = ":" + number.substr(0, number.find('\n'));
    x = XOpenDisplay(name.c_str());
    // The test looks at windows of programs that may close them at any
    // moment; Xlib would end the test on such an error.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
}

XServer::~XServer()
{
    // The connection closes first, since Xlib ends the process when it finds the server gone.
    if (x)
        XCloseDisplay(x);
    Stop(pid);
}

// The caller owns the returned surface. If XGetImage gives no image, the pixels stay the zeroes
// cairo starts with, a black picture.
cairo_surface_t* XServer::Grab(const std::string& path) const
{
    ::Window root = DefaultRootWindow(x);
    XWindowAttributes attributes;
    XGetWindowAttributes(x, root, &attributes);
    XImage* image = XGetImage(x, root, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
    uint8* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; image && y < attributes.height; y++) {
        for (int column = 0; column < attributes.width; column++) {
            // Xvfb's 24-bit screen is 0x00RRGGBB, as cairo keeps it.
            *reinterpret_cast<uint32*>(data + y * stride + column * 4) =
                uint32(XGetPixel(image, column, y)) & 0xffffffu;
        }
    }
    if (image)
        XDestroyImage(image);
    cairo_surface_mark_dirty(surface);
    if (!path.empty())
        cairo_surface_write_to_png(surface, path.c_str());
    return surface;
}

::Window XServer::Find(const std::string& title) const
{
    ::Window found = 0;
    FindBelow(DefaultRootWindow(x), title, 0, found);
    return found;
}

std::vector<int> XServer::Geometry(::Window window) const
{
    XWindowAttributes attributes;
    XGetWindowAttributes(x, window, &attributes);
    int left = 0, top = 0;
    ::Window child;
    // The attributes' own x and y are relative to the parent, which is the frame once a window
    // manager has put one round the window.
    XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child);
    return {left, top, attributes.width, attributes.height};
}

bool XServer::Viewable(::Window window) const
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable;
}

bool XServer::Placed(Program& program, int id, const std::string& title, int scale) const
{
    std::vector<int> geometry;
    std::vector<double> frame;
    bool placed = WaitFor([&] {
        ::Window window = Find(title);
        if (!window || !Viewable(window))
            return false;
        geometry = Geometry(window);
        frame = program.WindowFrame(id);
        // The tolerance is less than one program pixel. At scale 2 a frame at 100 matches X
        // positions 199 to 201 but not 202; at scale 1 only 100 matches.
        return frame.size() == 4 && std::abs(int(frame[0]) * scale - geometry[0]) < scale &&
               std::abs(int(frame[1]) * scale - geometry[1]) < scale;
    });
    if (!placed && geometry.size() == 4) {
        ADD_FAILURE() << title << " is at " << geometry[0] << "," << geometry[1]
                      << ", the program has " << (frame.empty() ? -1 : frame[0]) << ","
                      << (frame.empty() ? -1 : frame[1]);
    }
    return placed;
}

void XServer::RequestClose(::Window window) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the message goes straight to the client that created the window, so no
    // window manager is needed. Nothing here waits for a reply, hence the flush to push it out.
    XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
}

int XServer::Xdo(const std::vector<std::string>& arguments) const
{
    // env gives DISPLAY to this one run, leaving the test's own environment alone.
    std::vector<std::string> argv = {"env", "DISPLAY=" + name, "xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string text;
    int status = RunProgram(argv, &text, 30);
    EXPECT_EQ(status, 0) << "xdotool failed: " << text;
    return status;
}

void XServer::FindBelow(::Window window, const std::string& title, int depth, ::Window& found) const
{
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (depth > 3 || !XQueryTree(x, window, &root, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; i++) {
        char* windowName = nullptr;
        if (XFetchName(x, children[i], &windowName) && windowName) {
            // An earlier match gives way only to a viewable one: hidden then shown yields the
            // second, shown then hidden keeps the first.
            if (title == windowName && (!found || Viewable(children[i])))
                found = children[i];
            XFree(windowName);
        } else {
            // A window without a name may be a window manager's frame, so the search goes on
            // inside it, down to four levels below the root.
            FindBelow(children[i], title, depth + 1, found);
        }
    }
    if (children)
        XFree(children);
}

Program::Launch OnScreen(const XServer& server, const std::string& executable,
                         const std::vector<std::string>& environment)
{
    Program::Launch launch;
    launch.executable = executable;
    launch.display = server.Name();
    launch.environment = environment;
    // A request the sdl screen leaves unanswered is asked again by the
    // test's waits.
    launch.answerSeconds = 10;
    return launch;
}

WindowManager::WindowManager(const XServer& server) : server(server)
{
    std::string program = FindProgram("openbox");
    if (program.empty())
        return;
    log = std::string(::testing::TempDir()) + "vorn-openbox-" + std::to_string(getpid()) + ".log";
    // A home of its own keeps openbox settings in the user's home from changing the test.
    home = std::string(::testing::TempDir()) + "vorn-openbox-home-" + std::to_string(getpid());
    mkdir(home.c_str(), 0700);
    pid = Spawn({program, "--sm-disable"},
                {"PATH=/usr/bin:/bin", "DISPLAY=" + server.Name(), "HOME=" + home}, log);
    ready = WaitFor([&] { return Running(); }, 15000);
}

WindowManager::~WindowManager()
{
    Stop(pid);
}

bool WindowManager::Running() const
{
    Atom check = XInternAtom(server.x, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // A missing property also returns Success, with no data, so the status alone proves nothing.
    bool found =
        XGetWindowProperty(server.x, DefaultRootWindow(server.x), check, 0, 1, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data && count == 1;
    if (data)
        XFree(data);
    return found;
}

std::pair<int, int> Hand::Position() const
{
    ::Window root, child;
    int x = 0, y = 0, windowX, windowY;
    unsigned mask;
    XQueryPointer(server.x, DefaultRootWindow(server.x), &root, &child, &x, &y, &windowX, &windowY,
                  &mask);
    return {x, y};
}

void Hand::Glide(double x, double y)
{
    auto [fromX, fromY] = Position();
    int toX = int(x * scale), toY = int(y * scale);
    int distance = std::max(std::abs(toX - fromX), std::abs(toY - fromY));
    // From (0,0) to (100,40) at scale 2 the target is (200,80) and the larger distance 200, giving
    // 25 steps. The first goes to (8,3), and the last, step 25 of 25, lands on the target without
    // rounding.
    int steps = std::max(4, distance / 8);
    std::vector<std::string> arguments;
    for (int step = 1; step <= steps; step++) {
        arguments.push_back("mousemove");
        arguments.push_back(std::to_string(fromX + (toX - fromX) * step / steps));
        arguments.push_back(std::to_string(fromY + (toY - fromY) * step / steps));
        arguments.push_back("sleep");
        arguments.push_back("0.015");
    }
    // One xdotool run does the whole glide, so the pauses are the 15 ms sleeps and not program
    // starts.
    server.Xdo(arguments);
}

void Hand::Press(int button)
{
    server.Xdo({"mousedown", std::to_string(button)});
}

void Hand::Release(int button)
{
    server.Xdo({"mouseup", std::to_string(button)});
}

void Hand::Click(double x, double y, int button, int clicks)
{
    Glide(x, y);
    server.Xdo(
        {"click", "--repeat", std::to_string(clicks), "--delay", "80", std::to_string(button)});
}

void Hand::Drag(double fromX, double fromY, double toX, double toY)
{
    Glide(fromX, fromY);
    Press();
    Glide(toX, toY);
    // Xdo reports a failure without stopping the test, so the button is released even if a step
    // before this failed.
    Release();
}

void Hand::Key(const std::string& keys)
{
    server.Xdo({"key", keys});
}

void Hand::Wheel(int turns, bool down)
{
    // X delivers wheel turns as clicks of button 4 for up and button 5 for down.
    server.Xdo({"click", "--repeat", std::to_string(turns), "--delay", "30", down ? "5" : "4"});
}

rgb_color PixelAt(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    const uint8* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // x and y must lie inside a surface with four bytes a pixel. 0x00ff0000 comes out as red 255,
    // green 0, blue 0; alpha is set to 255 because the screen images leave the top byte unused.
    uint32 pixel = *reinterpret_cast<const uint32*>(data + y * stride + x * 4);
    return rgb_color{uint8(pixel >> 16), uint8(pixel >> 8), uint8(pixel), 255};
}

bool Same(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::string ShotPath(const char* name)
{
    return std::string(::testing::TempDir()) + "vorn-realscreen-" + name + "-" +
           std::to_string(getpid()) + ".png";
}

} // namespace vorn::test

#endif
