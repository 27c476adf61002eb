// Helpers of the real-screen tests: a private X server (Xvfb), programs on
// its sdl screen with their remote control, xdotool, photographs of the X
// screen, and an XDND drop target such as a file manager has.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <cairo.h>

#include <AppDefs.h>
#include <Application.h>
#include <Entry.h>
#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Json.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include "TestVolume.h"

// Last: the X headers define macros (Bool, None, Status) that other headers
// would trip over.
#ifdef VORN_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

extern char** environ;

#if defined(VORN_HAVE_SDL2) && defined(VORN_HAVE_X11)

namespace vorn::test::screen {

using display::JsonValue;

inline std::string FindProgram(const char* name)
{
    const char* path = getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string candidate = list.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// Waits up to milliseconds for condition; true when it came true.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

inline pid_t Spawn(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const std::string& output,
                   posix_spawn_file_actions_t* extra = nullptr)
{
    posix_spawn_file_actions_t own;
    posix_spawn_file_actions_t* actions = extra;
    if (!actions) {
        posix_spawn_file_actions_init(&own);
        actions = &own;
    }
    posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0].c_str(), actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    if (!extra)
        posix_spawn_file_actions_destroy(&own);
    return pid;
}

// Ends a child: politely first, then for sure. Its exit status, or -1.
inline int Stop(pid_t pid, int politeMs = 3000)
{
    if (pid <= 0)
        return -1;
    kill(pid, SIGTERM);
    int status = 0;
    if (WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, politeMs))
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// An X server of the test's own, on a display number it finds free itself.
class XServer
{
public:
    explicit XServer(const std::string& size = "1024x768")
    {
        std::string program = FindProgram("Xvfb");
        if (program.empty())
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        log = std::string(::testing::TempDir()) + "vorn-xvfb-" + std::to_string(getpid()) + ".log";
        pid = Spawn({program, "-displayfd", "3", "-screen", "0", size + "x24", "-nolisten", "tcp"},
                    {"PATH=/usr/bin:/bin"}, log, &actions);
        posix_spawn_file_actions_destroy(&actions);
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
        if (number.find('\n') == std::string::npos)
            return;
        name = ":" + number.substr(0, number.find('\n'));
        x = XOpenDisplay(name.c_str());
        // The test looks at windows of programs that may close them at any
        // moment; Xlib would end the test on such an error.
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }

    ~XServer()
    {
        if (x)
            XCloseDisplay(x);
        Stop(pid);
    }

    bool Ok() const { return x != nullptr; }
    const std::string& Name() const { return name; }

    // The X screen now, as an image; written to path when given.
    cairo_surface_t* Grab(const std::string& path = std::string()) const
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

    // The window with that title, a shown one where there are several (one
    // being replaced, say), or 0. A window manager puts the programs'
    // windows into frames of its own: they are looked for below the top.
    ::Window Find(const std::string& title) const
    {
        ::Window found = 0;
        FindBelow(DefaultRootWindow(x), title, 0, found);
        return found;
    }

    // The window's content area on the screen: left, top, width, height.
    std::vector<int> Geometry(::Window window) const
    {
        XWindowAttributes attributes;
        XGetWindowAttributes(x, window, &attributes);
        int left = 0, top = 0;
        ::Window child;
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child);
        return {left, top, attributes.width, attributes.height};
    }

    bool Viewable(::Window window) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable;
    }

    // Presses the window's close box: the window manager's request to close.
    void RequestClose(::Window window) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, window, False, NoEventMask, &event);
        XFlush(x);
    }

    ::Display* x = nullptr;

private:
    void FindBelow(::Window window, const std::string& title, int depth, ::Window& found) const
    {
        ::Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (depth > 3 || !XQueryTree(x, window, &root, &parent, &children, &count))
            return;
        for (unsigned i = 0; i < count; i++) {
            char* windowName = nullptr;
            if (XFetchName(x, children[i], &windowName) && windowName) {
                if (title == windowName && (!found || Viewable(children[i])))
                    found = children[i];
                XFree(windowName);
            } else {
                FindBelow(children[i], title, depth + 1, found);
            }
        }
        if (children)
            XFree(children);
    }

    pid_t pid = -1;
    std::string name;
    std::string log;
};

inline rgb_color PixelAt(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    const uint8* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    uint32 pixel = *reinterpret_cast<const uint32*>(data + y * stride + x * 4);
    return rgb_color{uint8(pixel >> 16), uint8(pixel >> 8), uint8(pixel), 255};
}

inline bool Same(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// A window program on the X server's sdl screen with its remote control.
class ScreenProgram
{
public:
    ScreenProgram(const XServer& server, const std::string& program,
                  const std::vector<std::string>& extra = {})
        : server(server)
    {
        std::string base = std::string(::testing::TempDir()) + "vorn-real-" +
                           std::to_string(getpid()) + "-" + std::to_string(++count);
        socket = base + ".sock";
        output = base + ".out";
        unlink(socket.c_str());
        std::vector<std::string> environment;
        auto replaced = [&](const char* entry) {
            for (const std::string& own : extra) {
                size_t name = own.find('=') + 1;
                if (name > 0 && strncmp(entry, own.c_str(), name) == 0)
                    return true;
            }
            return false;
        };
        for (char** entry = environ; *entry; entry++) {
            if (strncmp(*entry, "VORN_", 5) != 0 && strncmp(*entry, "DISPLAY=", 8) != 0 &&
                strncmp(*entry, "WAYLAND_DISPLAY=", 16) != 0 &&
                strncmp(*entry, "XDG_RUNTIME_DIR=", 16) != 0 && !replaced(*entry))
                environment.push_back(*entry);
        }
        // The program's single-launch registration goes with it, unless the
        // test gives programs a runtime directory to share.
        runtime = base + ".run";
        mkdir(runtime.c_str(), 0700);
        bool shared = false;
        for (const std::string& entry : extra)
            shared = shared || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0;
        if (!shared)
            environment.push_back("XDG_RUNTIME_DIR=" + runtime);
        environment.push_back("DISPLAY=" + server.Name());
        environment.push_back("VORN_DISPLAY=sdl");
        environment.push_back("VORN_DISPLAY_CONTROL=" + socket);
        environment.push_back(std::string("FONTCONFIG_FILE=") + VORN_SOURCE_DIR +
                              "/tests/fonts.conf");
        for (const std::string& entry : extra)
            environment.push_back(entry);
        pid = Spawn({program}, environment, output);
    }

    ~ScreenProgram()
    {
        Stop(pid);
        if (::testing::Test::HasFailure()) {
            std::ifstream in(output);
            printf("--- output of the program ---\n%s---\n",
                   std::string(std::istreambuf_iterator<char>(in), {}).c_str());
        }
        unlink(socket.c_str());
        unlink(output.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
    }

    // One request; the parsed answer, null when there was none in time.
    JsonValue Send(const std::string& request)
    {
        JsonValue answer;
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (fd >= 0)
                close(fd);
            return answer;
        }
        std::string line = request + "\n";
        if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) {
            close(fd);
            return answer;
        }
        std::string text;
        pollfd wait{fd, POLLIN, 0};
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (text.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            if (poll(&wait, 1, 100) <= 0)
                continue;
            char buffer[4096];
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            text.append(buffer, size_t(got));
        }
        close(fd);
        JsonValue::Parse(text.substr(0, text.find('\n')), answer);
        return answer;
    }

    // Waits until the program shows a window of that title; its remote id.
    int WaitForWindow(const std::string& title)
    {
        int id = -1;
        WaitFor([&] {
            JsonValue windows = Send("windows")["windows"];
            for (size_t i = 0; i < windows.Size(); i++) {
                if (windows[i]["title"].AsString() == title && windows[i]["shown"].AsBool())
                    id = int(windows[i]["id"].AsInt());
            }
            return id > 0;
        });
        return id;
    }

    bool Idle() { return Send("idle 5000")["idle"].AsBool(); }

    // The first view of that name in the window's tree (depth first).
    JsonValue View(int id, const std::string& name)
    {
        std::function<JsonValue(const JsonValue&)> find = [&](const JsonValue& views) {
            for (size_t i = 0; i < views.Size(); i++) {
                if (views[i]["name"].AsString() == name)
                    return views[i];
                JsonValue inner = find(views[i]["children"]);
                if (!inner.IsNull())
                    return inner;
            }
            return JsonValue();
        };
        return find(Send("views " + std::to_string(id))["views"]);
    }

    // Where the view of that name lies in the window: its frame moved into
    // window coordinates (left, top, right, bottom); empty when not found.
    std::vector<double> ViewFrame(int id, const std::string& name)
    {
        std::vector<double> found;
        std::function<void(const JsonValue&, double, double)> walk = [&](const JsonValue& views,
                                                                         double x, double y) {
            for (size_t i = 0; i < views.Size() && found.empty(); i++) {
                const JsonValue& frame = views[i]["frame"];
                double left = x + frame[0].AsNumber(), top = y + frame[1].AsNumber();
                if (views[i]["name"].AsString() == name) {
                    found = {left, top, x + frame[2].AsNumber(), y + frame[3].AsNumber()};
                    return;
                }
                walk(views[i]["children"], left, top);
            }
        };
        walk(Send("views " + std::to_string(id))["views"], 0, 0);
        return found;
    }

    // The window's content frame as the program knows it.
    std::vector<double> WindowFrame(int id)
    {
        JsonValue windows = Send("windows")["windows"];
        for (size_t i = 0; i < windows.Size(); i++) {
            if (windows[i]["id"].AsInt() == id) {
                const JsonValue& frame = windows[i]["frame"];
                return {frame[0].AsNumber(), frame[1].AsNumber(), frame[2].AsNumber(),
                        frame[3].AsNumber()};
            }
        }
        return {};
    }

    // xdotool with the given arguments against this X server.
    int Xdo(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {"env", "DISPLAY=" + server.Name(), "xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::string text;
        int status = vorn::test::RunProgram(argv, &text, 20);
        EXPECT_EQ(status, 0) << "xdotool failed: " << text;
        return status;
    }

    int WaitForExit(int milliseconds = 10000)
    {
        int status = 0;
        if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, milliseconds))
            return -1;
        pid = -1;
        if (WIFSIGNALED(status))
            ADD_FAILURE() << "the program was ended by signal " << WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string socket;
    std::string output;
    pid_t pid = -1;

private:
    std::string runtime;
    const XServer& server;
    static inline int count = 0;
};

// A window manager from the desktop (openbox) managing the X server's
// windows: frames, placement and the keyboard focus are then its.
class WindowManager
{
public:
    explicit WindowManager(const XServer& server) : server(server)
    {
        std::string program = FindProgram("openbox");
        if (program.empty())
            return;
        log =
            std::string(::testing::TempDir()) + "vorn-openbox-" + std::to_string(getpid()) + ".log";
        home = std::string(::testing::TempDir()) + "vorn-openbox-home-" + std::to_string(getpid());
        mkdir(home.c_str(), 0700);
        pid = Spawn({program, "--sm-disable"},
                    {"PATH=/usr/bin:/bin", "DISPLAY=" + server.Name(), "HOME=" + home}, log);
        ready = WaitFor([&] { return Running(); }, 15000);
    }

    ~WindowManager() { Stop(pid); }

    bool Ok() const { return ready; }

private:
    // A window manager that has taken the screen names its check window on
    // the root window.
    bool Running() const
    {
        Atom check = XInternAtom(server.x, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        bool found =
            XGetWindowProperty(server.x, DefaultRootWindow(server.x), check, 0, 1, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data && count == 1;
        if (data)
            XFree(data);
        return found;
    }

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
    std::pair<int, int> Position() const
    {
        ::Window root, child;
        int x = 0, y = 0, windowX, windowY;
        unsigned mask;
        XQueryPointer(server.x, DefaultRootWindow(server.x), &root, &child, &x, &y, &windowX,
                      &windowY, &mask);
        return {x, y};
    }

    // From where the pointer is to the point, in steps of at most eight X
    // pixels (at least four steps), a little time between them.
    void Glide(double x, double y)
    {
        auto [fromX, fromY] = Position();
        int toX = int(x * scale), toY = int(y * scale);
        int distance = std::max(std::abs(toX - fromX), std::abs(toY - fromY));
        int steps = std::max(4, distance / 8);
        std::vector<std::string> arguments;
        for (int step = 1; step <= steps; step++) {
            arguments.push_back("mousemove");
            arguments.push_back(std::to_string(fromX + (toX - fromX) * step / steps));
            arguments.push_back(std::to_string(fromY + (toY - fromY) * step / steps));
            arguments.push_back("sleep");
            arguments.push_back("0.015");
        }
        Xdo(arguments);
    }

    void Press(int button = 1) { Xdo({"mousedown", std::to_string(button)}); }
    void Release(int button = 1) { Xdo({"mouseup", std::to_string(button)}); }

    // Glides there, then presses and releases; clicks of a double click
    // come 80 ms apart.
    void Click(double x, double y, int button = 1, int clicks = 1)
    {
        Glide(x, y);
        Xdo({"click", "--repeat", std::to_string(clicks), "--delay", "80", std::to_string(button)});
    }

    // Glides to from, presses, glides to to, releases.
    void Drag(double fromX, double fromY, double toX, double toY)
    {
        Glide(fromX, fromY);
        Press();
        Glide(toX, toY);
        Release();
    }

    // Keys as xdotool names them ("F10", "ctrl+g", "Down").
    void Key(const std::string& keys) { Xdo({"key", keys}); }

    // Wheel turns where the pointer is: down (away from the person) or up.
    void Wheel(int turns, bool down = true)
    {
        Xdo({"click", "--repeat", std::to_string(turns), "--delay", "30", down ? "5" : "4"});
    }

    int Xdo(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {"env", "DISPLAY=" + server.Name(), "xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::string text;
        int status = vorn::test::RunProgram(argv, &text, 30);
        EXPECT_EQ(status, 0) << "xdotool failed: " << text;
        return status;
    }

    int Scale() const { return scale; }

private:
    const XServer& server;
    int scale;
};

// The rows of the package list that are shown, in order, with the index of
// each in the whole list.
struct ShownRow
{
    size_t index;
    int level;
    std::string name;
    bool expanded;
};

inline std::vector<ShownRow> ShownRows(ScreenProgram& program, int id)
{
    std::vector<ShownRow> shown;
    JsonValue rows = program.Send("list " + std::to_string(id))["rows"];
    for (size_t i = 0; i < rows.Size(); i++) {
        if (rows[i]["shown"].AsBool())
            shown.push_back({i, int(rows[i]["level"].AsInt()), rows[i]["cells"][2].AsString(),
                             rows[i]["expanded"].AsBool()});
    }
    return shown;
}

#define REQUIRE_REAL_SCREEN(server)                                                                \
    if (FindProgram("Xvfb").empty() || FindProgram("xdotool").empty())                             \
        GTEST_SKIP() << "Xvfb or xdotool is not installed (tools/deps installs them)";             \
    XServer server;                                                                                \
    ASSERT_TRUE(server.Ok()) << "Xvfb did not start"

inline std::string ShotPath(const char* name)
{
    return std::string(::testing::TempDir()) + "vorn-realscreen-" + name + "-" +
           std::to_string(getpid()) + ".png";
}

inline const rgb_color kPanel{216, 216, 216, 255};
inline const rgb_color kRed{255, 0, 0, 255};

// A drop target as a file manager or a text field of another program is:
// a window that speaks XDND on a connection (and thread) of its own. As a
// folder it takes the drag's direct save and names a file in its folder;
// as a text field it takes the text (UTF8_STRING), as GTK's do. One that
// questions shows a window of its own for that long after the drop before
// it takes the data.
class DropTarget
{
public:
    DropTarget(const XServer& server, const std::string& folder, int questionMs = 0)
        : folder(folder), questionMs(questionMs), x(XOpenDisplay(server.Name().c_str()))
    {
        if (!x)
            return;
        window = XCreateSimpleWindow(x, DefaultRootWindow(x), 600, 400, 200, 150, 0, 0, 0xffffff);
        XStoreName(x, window, "Drop Target");
        Atom version = 5;
        XChangeProperty(x, window, Intern("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&version), 1);
        SetProcess(window);
        XSelectInput(x, window, PropertyChangeMask);
        XMapWindow(x, window);
        XSync(x, False);
        thread = std::thread([this] { Serve(); });
    }

    ~DropTarget()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (x)
            XCloseDisplay(x);
    }

    bool Ok() const { return x != nullptr; }

    // What the drop brought: "S" or "E" from a direct save, or the text.
    std::string Result()
    {
        std::lock_guard guard(lock);
        return result;
    }
    std::vector<std::string> Types()
    {
        std::lock_guard guard(lock);
        return types;
    }
    bool Finished() const { return finished; }

private:
    Atom Intern(const char* name) { return XInternAtom(x, name, False); }

    // As toolkits do: _NET_WM_PID names the process that shows the window.
    void SetProcess(::Window of)
    {
        long process = long(getpid());
        XChangeProperty(x, of, Intern("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&process), 1);
    }

    // A window of the target's own, shown for questionMs and closed.
    void Question()
    {
        ::Window question =
            XCreateSimpleWindow(x, DefaultRootWindow(x), 300, 300, 160, 60, 0, 0, 0xff0000);
        XStoreName(x, question, "Drop Question");
        SetProcess(question);
        XMapWindow(x, question);
        XSync(x, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(questionMs));
        XDestroyWindow(x, question);
        XSync(x, False);
    }

    std::string Property(::Window from, Atom property)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(x, from, property, 0, 65536, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success &&
            data) {
            if (format == 8)
                value.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return value;
    }

    void Reply(::Window to, Atom type, long l1, long l4)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = to;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(window);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[4] = l4;
        XSendEvent(x, to, False, NoEventMask, &event);
        XFlush(x);
    }

    bool Offered(const char* type)
    {
        std::lock_guard guard(lock);
        for (auto& each : types) {
            if (each == type)
                return true;
        }
        return false;
    }

    void Serve()
    {
        ::Window source = 0;
        while (!stop) {
            if (!XPending(x)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == SelectionNotify) {
                std::string value =
                    event.xselection.property ? Property(window, event.xselection.property) : "";
                {
                    std::lock_guard guard(lock);
                    result = value;
                }
                Reply(source, Intern("XdndFinished"), value.empty() ? 0 : 1,
                      long(Intern("XdndActionCopy")));
                finished = true;
                continue;
            }
            if (event.type != ClientMessage)
                continue;
            const long* data = event.xclient.data.l;
            Atom kind = event.xclient.message_type;
            if (kind == Intern("XdndEnter")) {
                source = ::Window(data[0]);
                std::vector<Atom> atoms;
                if (data[1] & 1) {
                    Atom type;
                    int format;
                    unsigned long count, after;
                    unsigned char* list = nullptr;
                    XGetWindowProperty(x, source, Intern("XdndTypeList"), 0, 64, False, XA_ATOM,
                                       &type, &format, &count, &after, &list);
                    for (unsigned long i = 0; list && i < count; i++)
                        atoms.push_back(reinterpret_cast<Atom*>(list)[i]);
                    if (list)
                        XFree(list);
                } else {
                    for (int i = 2; i < 5; i++) {
                        if (data[i])
                            atoms.push_back(Atom(data[i]));
                    }
                }
                std::lock_guard guard(lock);
                types.clear();
                for (Atom atom : atoms) {
                    char* name = XGetAtomName(x, atom);
                    types.push_back(name ? name : "");
                    if (name)
                        XFree(name);
                }
            } else if (kind == Intern("XdndPosition")) {
                bool take = folder.empty() ? Offered("UTF8_STRING") : Offered("XdndDirectSave0");
                Reply(::Window(data[0]), Intern("XdndStatus"), take ? 1 : 0,
                      take ? long(Intern("XdndActionCopy")) : 0);
            } else if (kind == Intern("XdndDrop")) {
                Time time = Time(data[2]);
                if (questionMs > 0)
                    Question();
                if (folder.empty()) {
                    XConvertSelection(x, Intern("XdndSelection"), Intern("UTF8_STRING"),
                                      Intern("VORN_DROP"), window, time);
                } else {
                    // The direct save: the folder and the file name offered.
                    std::string name = Property(source, Intern("XdndDirectSave0"));
                    std::string uri = "file://" + folder + "/" + name;
                    XChangeProperty(x, source, Intern("XdndDirectSave0"), Intern("text/plain"), 8,
                                    PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(uri.data()),
                                    int(uri.size()));
                    XConvertSelection(x, Intern("XdndSelection"), Intern("XdndDirectSave0"),
                                      Intern("VORN_DROP"), window, time);
                }
                XFlush(x);
            }
        }
    }

    std::string folder;
    int questionMs = 0;
    ::Display* x = nullptr;
    ::Window window = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::mutex lock;
    std::string result;
    std::vector<std::string> types;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace vorn::test::screen

#endif
