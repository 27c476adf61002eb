// The real screen: programs on the sdl screen of a private X server (Xvfb),
// driven by xdotool as a person would, checked through their remote control
// and by photographs of the X screen. Skipped where Xvfb or xdotool is not
// installed (tools/deps installs both).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <cairo.h>

#include <GraphicsDefs.h>
#include <Json.h>

#include "TestVolume.h"

// Last: the X headers define macros (Bool, None, Status) that other headers
// would trip over.
#ifdef VORN_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif


extern char** environ;

namespace {

using display::JsonValue;

#if defined(VORN_HAVE_SDL2) && defined(VORN_HAVE_X11)

std::string FindProgram(const char* name)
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
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 10000)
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

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& output, posix_spawn_file_actions_t* extra = nullptr)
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
int Stop(pid_t pid, int politeMs = 3000)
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
    XServer()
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
        pid = Spawn({program, "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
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

    // The top-level window with that title, or 0.
    ::Window Find(const std::string& title) const
    {
        ::Window root = DefaultRootWindow(x), parent, *children = nullptr;
        unsigned count = 0;
        ::Window found = 0;
        if (!XQueryTree(x, root, &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; i++) {
            char* windowName = nullptr;
            if (XFetchName(x, children[i], &windowName) && windowName) {
                if (title == windowName)
                    found = children[i];
                XFree(windowName);
            }
        }
        if (children)
            XFree(children);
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
    pid_t pid = -1;
    std::string name;
    std::string log;
};

rgb_color PixelAt(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    const uint8* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    uint32 pixel = *reinterpret_cast<const uint32*>(data + y * stride + x * 4);
    return rgb_color{uint8(pixel >> 16), uint8(pixel >> 8), uint8(pixel), 255};
}

bool Same(rgb_color a, rgb_color b)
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
        for (char** entry = environ; *entry; entry++) {
            if (strncmp(*entry, "VORN_", 5) != 0 && strncmp(*entry, "DISPLAY=", 8) != 0 &&
                strncmp(*entry, "WAYLAND_DISPLAY=", 16) != 0)
                environment.push_back(*entry);
        }
        environment.push_back("DISPLAY=" + server.Name());
        environment.push_back("VORN_DISPLAY=sdl");
        environment.push_back("VORN_DISPLAY_CONTROL=" + socket);
        environment.push_back(std::string("FONTCONFIG_FILE=") + VORN_SOURCE_DIR +
                              "/tests/fonts.conf");
        for (const std::string& entry : extra)
            environment.push_back(entry);
        pid = Spawn({program}, environment, output);
    }

    ~ScreenProgram() { Stop(pid); }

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
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string socket;
    std::string output;
    pid_t pid = -1;

private:
    const XServer& server;
    static inline int count = 0;
};

#define REQUIRE_REAL_SCREEN(server)                                                                \
    if (FindProgram("Xvfb").empty() || FindProgram("xdotool").empty())                             \
        GTEST_SKIP() << "Xvfb or xdotool is not installed (tools/deps installs them)";             \
    XServer server;                                                                                \
    ASSERT_TRUE(server.Ok()) << "Xvfb did not start"

std::string ShotPath(const char* name)
{
    return std::string(::testing::TempDir()) + "vorn-realscreen-" + name + "-" +
           std::to_string(getpid()) + ".png";
}

const rgb_color kPanel{216, 216, 216, 255};
const rgb_color kRed{255, 0, 0, 255};

TEST(RealScreen, DemoWindowTakesPointerKeysAndTheCloseBox)
{
    REQUIRE_REAL_SCREEN(server);
    ScreenProgram demo(server, std::string(VORN_BINARY_DIR) + "/display-demo");
    int id = demo.WaitForWindow("Display Demo");
    ASSERT_GT(id, 0) << "the demo window did not come up";
    ::Window window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = server.Find("Display Demo")) != 0; }));
    ASSERT_TRUE(WaitFor([&] { return server.Viewable(window); }));

    // A real top-level window where the program put it, with its title and
    // without resizing (the demo asks for B_NOT_RESIZABLE).
    EXPECT_EQ(server.Geometry(window), (std::vector<int>{100, 100, 320, 120}));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(server.x, window, &hints, &supplied));
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, hints.max_width);
    EXPECT_EQ(hints.min_height, hints.max_height);

    // The window's pixels are on the X screen: the panel of the title view
    // and its red square at (260, 8)-(279, 27) of the window.
    ASSERT_TRUE(WaitFor([&] {
        cairo_surface_t* shot = server.Grab();
        bool drawn = Same(PixelAt(shot, 100 + 5, 100 + 45), kPanel) &&
                     Same(PixelAt(shot, 100 + 265, 100 + 12), kRed);
        cairo_surface_destroy(shot);
        return drawn;
    })) << "the window was not drawn on the X screen";

    // The pointer over the counter shows the demo's hand cursor; a click and
    // a double click count three presses.
    demo.Xdo({"mousemove", "150", "170"});
    EXPECT_TRUE(WaitFor([&] { return demo.Send("cursor")["cursor"].AsString() == "custom"; }));
    demo.Xdo({"click", "1"});
    EXPECT_TRUE(WaitFor([&] { return demo.View(id, "Counter")["value"].AsInt() == 1; }));
    demo.Xdo({"click", "--repeat", "2", "--delay", "50", "1"});
    EXPECT_TRUE(WaitFor([&] { return demo.View(id, "Counter")["value"].AsInt() == 3; }));
    EXPECT_EQ(demo.View(id, "Counter")["text"].AsString(), "Clicks: 3");

    // Keys go to the focused counter: "b" rings the bell, "x" does not.
    demo.Xdo({"type", "xb"});
    EXPECT_TRUE(WaitFor([&] { return demo.Send("beeps")["beeps"].AsInt() == 1; }));
    ASSERT_TRUE(demo.Idle());
    EXPECT_EQ(demo.Send("beeps")["beeps"].AsInt(), 1);

    // Leaving the counter gives the default pointer back.
    demo.Xdo({"mousemove", "600", "500"});
    EXPECT_TRUE(WaitFor([&] { return demo.Send("cursor")["cursor"].AsString() == "default"; }));

    std::string path = ShotPath("demo");
    cairo_surface_t* shot = server.Grab(path);
    printf("real screen: %s\n", path.c_str());
    // The counter's new text is on the screen: its row holds blue text now.
    bool blue = false;
    for (int x = 112; x < 200 && !blue; x++) {
        for (int y = 162; y < 182 && !blue; y++) {
            rgb_color c = PixelAt(shot, x, y);
            blue = c.blue > 150 && c.red < 100 && c.green < 100;
        }
    }
    cairo_surface_destroy(shot);
    EXPECT_TRUE(blue) << "no counter text in " << path;

    // The close box ends the demo (it quits when its window closes).
    server.RequestClose(window);
    EXPECT_EQ(demo.WaitForExit(), 0);
}

TEST(RealScreen, ScaledWindowsKeepTheirCoordinates)
{
    REQUIRE_REAL_SCREEN(server);
    ScreenProgram demo(server, std::string(VORN_BINARY_DIR) + "/display-demo", {"VORN_SCALE=2"});
    int id = demo.WaitForWindow("Display Demo");
    ASSERT_GT(id, 0);
    ::Window window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = server.Find("Display Demo")) != 0; }));
    ASSERT_TRUE(WaitFor([&] { return server.Viewable(window); }));

    // Twice the size on the screen, the same frame for the program.
    EXPECT_EQ(server.Geometry(window), (std::vector<int>{200, 200, 640, 240}));
    JsonValue windows = demo.Send("windows")["windows"];
    ASSERT_EQ(windows.Size(), 1u);
    EXPECT_EQ(windows[0]["frame"][0].AsInt(), 100);
    EXPECT_EQ(windows[0]["frame"][2].AsInt(), 419);

    // Each window pixel is two by two screen pixels: the red square covers
    // (520, 16)-(559, 55) of the window on the screen, sharp at its edge.
    ASSERT_TRUE(WaitFor([&] {
        cairo_surface_t* shot = server.Grab();
        bool drawn = Same(PixelAt(shot, 200 + 520, 200 + 16), kRed) &&
                     Same(PixelAt(shot, 200 + 521, 200 + 17), kRed) &&
                     Same(PixelAt(shot, 200 + 519, 200 + 16), kPanel);
        cairo_surface_destroy(shot);
        return drawn;
    })) << "the scaled window was not drawn";

    // A click on the screen at twice the counter's place counts.
    demo.Xdo(
        {"mousemove", std::to_string(200 + 2 * 40), std::to_string(200 + 2 * 70), "click", "1"});
    EXPECT_TRUE(WaitFor([&] { return demo.View(id, "Counter")["value"].AsInt() == 1; }));
    std::string path = ShotPath("scaled");
    cairo_surface_destroy(server.Grab(path));
    printf("real screen, scale 2: %s\n", path.c_str());
}

#endif

} // namespace
