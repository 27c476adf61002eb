// The program on the real screen as a desktop sees it: its windows carry
// its icons, and a second start brings the running program's window to the
// front.
#include "XServer.h"

#include <X11/Xatom.h>

#include <fstream>

#include <climits>
#include <filesystem>
#include <map>

#include "Fixture.h"

#if defined(VORN_HAVE_SDL2) && defined(VORN_HAVE_X11)

namespace fs = std::filesystem;
using namespace vorn::test;
using display::JsonValue;

namespace {

// Both tests find the main window by this title, on the X server as well as through the program's
// remote control.
const char kTitle[] = "Vorn Package Manager";

// A volume the program starts on, and a runtime directory for its
// registration, both the test's own.
struct ProgramSetup
{
    // The member initializers run before this body, so ok starts false and ends true only if the
    // volume was installed and the directory made. Tests assert it before they start a program.
    ProgramSetup()
    {
        ok = vorn::test::InstallVolume(volume);
        vorn::test::AddCheckout(volume);
        // The directory lies beside the volume's root, not inside it, so the destructor has to
        // remove it. mkdir fails if the path already exists, and mode 0700 keeps it to its owner,
        // as a runtime directory must be.
        runtime = volume.Root() + ".run";
        ok = ok && mkdir(runtime.c_str(), 0700) == 0;
    }
    ~ProgramSetup() { fs::remove_all(runtime); }
    std::vector<std::string> Environment() const
    {
        // Two programs started with the same setup share volume and runtime directory, which lets
        // the second one find the first.
        return {"VORN_BOOT_VOLUME=" + volume.Root(), "XDG_RUNTIME_DIR=" + runtime};
    }
    TestVolume volume;
    std::string runtime;
    bool ok = false;
};

::Window ShownWindow(const XServer& server, const char* title)
{
    ::Window window = 0;
    // The title is looked up afresh on each try, as a recreated window has a new id. After a
    // time-out the last lookup is returned, 0 if there was no such window.
    WaitFor([&] {
        window = server.Find(title);
        return window != 0 && server.Viewable(window);
    });
    return window;
}

// The window's icons by size: straight ARGB, one value per pixel.
std::map<int, std::vector<uint32>> Icons(const XServer& server, ::Window window)
{
    std::map<int, std::vector<uint32>> icons;
    Atom property = XInternAtom(server.x, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, and one this large asks for the whole property at once. A
    // window without the property leaves data null and gives an empty map.
    if (XGetWindowProperty(server.x, window, property, 0, LONG_MAX / 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success ||
        !data)
        return icons;
    // Xlib hands 32-bit values over as longs.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // Each icon is its width, its height, then its pixels row by row. With sizes 16 and 32 the
    // second starts at 2 + 256 = 258 and the data ends at 258 + 2 + 1024 = 1284.
    for (unsigned long at = 0; format == 32 && at + 2 <= count;) {
        unsigned long width = values[at], height = values[at + 1];
        at += 2;
        // The loop condition keeps at within count, so the subtraction cannot wrap. An icon that
        // is not square or is cut short ends the reading; those before it are kept.
        if (width != height || width * height > count - at)
            break;
        std::vector<uint32>& pixels = icons[int(width)];
        for (unsigned long i = 0; i < width * height; i++)
            pixels.push_back(uint32(values[at + i]));
        at += width * height;
    }
    XFree(data);
    return icons;
}

// Position in the X server's stacking order; higher is nearer the front.
int StackIndex(const XServer& server, ::Window window)
{
    ::Window root = DefaultRootWindow(server.x), parent, *children = nullptr;
    unsigned count = 0;
    int found = -1;
    if (XQueryTree(server.x, root, &root, &parent, &children, &count)) {
        // XQueryTree lists the root's direct children from the bottom up, so the index is the
        // height in the stack. A window not among them gives -1, below all that are.
        for (unsigned i = 0; i < count; i++) {
            if (children[i] == window)
                found = int(i);
        }
        if (children)
            XFree(children);
    }
    return found;
}

const char kPackage[] = "Vorn Package: Tool 1.0";

// Opens the package window of the one version "Tool 1.0" of the volume (at
// cat/sub/app/1.0): its three rows above it opened, the version's row
// double-clicked. The window's id, or -1.
int OpenToolWindow(Program& program, int main)
{
    std::string w = std::to_string(main);
    for (int row = 0; row < 3; row++) {
        program.Send("click " + w + " 100 " + std::to_string(vorn::test::RowY(row)) + " 1 1");
        program.Send("key " + w + " Right");
        if (!program.Idle())
            return -1;
    }
    program.Send("click " + w + " 100 " + std::to_string(vorn::test::RowY(3)) + " 1 2");
    return program.WaitForWindow(kPackage);
}

// The window that has the keyboard focus.
::Window Focused(const XServer& server)
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(server.x, &focus, &revert);
    return focus;
}

// The ICCCM state the window manager gives a window: 1 normal, 3 iconic, 0
// none (withdrawn, or no window manager).
long WindowState(const XServer& server, ::Window window)
{
    Atom property = XInternAtom(server.x, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long state = 0;
    if (XGetWindowProperty(server.x, window, property, 0, 2, False, property, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count >= 1)
        state = long(reinterpret_cast<const unsigned long*>(data)[0]);
    if (data)
        XFree(data);
    return state;
}

} // namespace

TEST(RealScreen, TheWindowCarriesTheProgramsIconsAtBothSizes)
{
    REQUIRE_REAL_SCREEN(server);
    ProgramSetup setup;
    ASSERT_TRUE(setup.ok);
    Program program(
        OnScreen(server, std::string(VORN_BINARY_DIR) + "/VornManager", setup.Environment()));
    ::Window window = ShownWindow(server, kTitle);
    ASSERT_NE(window, 0u) << "no main window";

    std::map<int, std::vector<uint32>> icons = Icons(server, window);
    ASSERT_EQ(icons.size(), 2u) << "_NET_WM_ICON holds " << icons.size() << " icons";
    for (int size : {16, 32}) {
        // Checked before the lookup by size below, since operator[] would add an empty entry for a
        // missing size.
        ASSERT_EQ(icons.count(size), 1u) << "no icon of " << size << " pixels";
        // The icon drawn for that size, pixel for pixel (the property's
        // colour is straight, the PNG's premultiplied once loaded).
        std::string path =
            std::string(VORN_BINARY_DIR) + "/icons/VornManager-" + std::to_string(size) + ".png";
        cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << path;
        ASSERT_EQ(cairo_image_surface_get_width(png), size);
        const uint8* data = cairo_image_surface_get_data(png);
        // Rows are stepped by the stride, in bytes, because cairo may pad them.
        int stride = cairo_image_surface_get_stride(png);
        int differing = 0, opaque = 0;
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                uint32 want = *reinterpret_cast<const uint32*>(data + y * stride + x * 4);
                uint32 got = icons[size][size_t(y * size + x)];
                uint32 alpha = got >> 24;
                if (alpha == 255)
                    opaque++;
                bool same = alpha == want >> 24;
                for (int shift : {0, 8, 16}) {
                    // Rounds to the nearest value: colour 200 at alpha 128 gives (25600 + 127) /
                    // 255 = 100. At alpha 0 the result is 0 whatever the colour. The tolerance of
                    // 1 below allows for different rounding in cairo, while alpha must match
                    // exactly.
                    int premultiplied = int((((got >> shift) & 0xff) * alpha + 127) / 255);
                    same = same && std::abs(premultiplied - int((want >> shift) & 0xff)) <= 1;
                }
                differing += same ? 0 : 1;
            }
        }
        cairo_surface_destroy(png);
        EXPECT_EQ(differing, 0) << "pixels of the " << size << "-pixel icon differ";
        // Two blank images would also match pixel for pixel; this demands at least 129 opaque
        // pixels of 256 at the small size.
        EXPECT_GT(opaque, size * size / 2) << "the " << size << "-pixel icon is mostly empty";
    }
}

TEST(RealScreen, ASecondStartRaisesTheRunningProgramsMainWindow)
{
    REQUIRE_REAL_SCREEN(server);
    ProgramSetup setup;
    ASSERT_TRUE(setup.ok);
    vorn::test::AddVersion(setup.volume, "cat", "sub", "app", "1.0",
                           "PARSER_VERSION = 1.0\nPACKAGE_DISPLAY_NAME = Tool\n");
    Program first(
        OnScreen(server, std::string(VORN_BINARY_DIR) + "/VornManager", setup.Environment()));
    int main = first.WaitForWindow(kTitle);
    ASSERT_GT(main, 0) << "no main window";
    ::Window window = ShownWindow(server, kTitle);
    ASSERT_NE(window, 0u);

    // The package window comes up in front of the main window and takes
    // the keyboard; the screen does that after everything the main window
    // asked of it, so the main window is settled behind it.
    ASSERT_GT(OpenToolWindow(first, main), 0) << "no package window";
    ::Window package = ShownWindow(server, kPackage);
    ASSERT_NE(package, 0u);
    auto focused = [&server] { return Focused(server); };
    ASSERT_TRUE(WaitFor([&] {
        return focused() == package && StackIndex(server, package) > StackIndex(server, window);
    }));

    Program second(
        OnScreen(server, std::string(VORN_BINARY_DIR) + "/VornManager", setup.Environment()));
    EXPECT_EQ(second.WaitForExit(), 0);
    std::string said = second.Log();
    EXPECT_NE(said.find("already runs on the boot volume"), std::string::npos) << said;
    EXPECT_EQ(server.Find(kTitle), window) << "the second start made a window";

    EXPECT_TRUE(WaitFor([&] {
        return StackIndex(server, window) > StackIndex(server, package) && focused() == window;
    })) << "main window at "
        << StackIndex(server, window) << ", package window at " << StackIndex(server, package)
        << ", focus on " << focused();
}

// A person minimizes the main window and starts the program again from the
// menu: the window comes back, shown and in front, with the keyboard.
TEST(RealScreen, ASecondStartBringsBackAMinimizedMainWindow)
{
    REQUIRE_REAL_SCREEN(server);
    WindowManager manager(server);
    ASSERT_TRUE(manager.Ok());
    ProgramSetup setup;
    ASSERT_TRUE(setup.ok);
    Program first(
        OnScreen(server, std::string(VORN_BINARY_DIR) + "/VornManager", setup.Environment()));
    ASSERT_GT(first.WaitForWindow(kTitle), 0) << "no main window";
    ::Window window = ShownWindow(server, kTitle);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitFor([&] { return WindowState(server, window) == NormalState; }));

    ASSERT_EQ(server.Xdo({"windowminimize", std::to_string(window)}), 0);
    ASSERT_TRUE(WaitFor([&] {
        return WindowState(server, window) == IconicState && !server.Viewable(window);
    })) << "the window manager did not minimize the window";

    Program second(
        OnScreen(server, std::string(VORN_BINARY_DIR) + "/VornManager", setup.Environment()));
    EXPECT_EQ(second.WaitForExit(), 0);
    EXPECT_NE(second.Log().find("already runs on the boot volume"), std::string::npos)
        << second.Log();
    auto focused = [&server] { return Focused(server); };
    EXPECT_TRUE(WaitFor([&] {
        return WindowState(server, window) == NormalState && server.Viewable(window) &&
               focused() == window;
    })) << "state "
        << WindowState(server, window) << ", viewable " << server.Viewable(window) << ", focus on "
        << focused();
}

// At twice the size on a screen of 1600 by 1000 pixels the windows, which
// keep their frames where they fit, lie inside the screen: the main window,
// higher than the screen, is moved up and shrunk to it, the package window
// moved up so that its buttons can be reached; the program knows where
// each one is.
TEST(RealScreen, WindowsAtTwiceTheSizeLieInsideASmallScreen)
{
    if (FindProgram("Xvfb").empty() || FindProgram("xdotool").empty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed (tools/deps installs them)";
    XServer server("1600x1000");
    ASSERT_TRUE(server.Ok()) << "Xvfb did not start";
    WindowManager manager(server);
    ASSERT_TRUE(manager.Ok());
    ProgramSetup setup;
    ASSERT_TRUE(setup.ok);
    vorn::test::AddVersion(setup.volume, "cat", "sub", "app", "1.0",
                           "PARSER_VERSION = 1.0\nPACKAGE_DISPLAY_NAME = Tool\n");
    std::vector<std::string> environment = setup.Environment();
    environment.push_back("VORN_SCALE=2");
    Program program(OnScreen(server, std::string(VORN_BINARY_DIR) + "/VornManager", environment));
    int main = program.WaitForWindow(kTitle);
    ASSERT_GT(main, 0) << "no main window";
    ::Window window = ShownWindow(server, kTitle);
    ASSERT_NE(window, 0u);
    auto inside = [&server](::Window w) {
        std::vector<int> g = server.Geometry(w);
        return g[0] >= 0 && g[1] >= 0 && g[0] + g[2] <= 1600 && g[1] + g[3] <= 1000;
    };
    EXPECT_TRUE(WaitFor([&] { return inside(window); }))
        << "the main window lies at " << server.Geometry(window)[0] << ","
        << server.Geometry(window)[1] << " size " << server.Geometry(window)[2] << "x"
        << server.Geometry(window)[3];
    EXPECT_TRUE(server.Placed(program, main, kTitle, 2));

    int packageId = OpenToolWindow(program, main);
    ASSERT_GT(packageId, 0) << "no package window";
    ::Window package = ShownWindow(server, kPackage);
    ASSERT_NE(package, 0u);
    EXPECT_TRUE(WaitFor([&] { return inside(package); }))
        << "the package window lies at " << server.Geometry(package)[0] << ","
        << server.Geometry(package)[1] << " size " << server.Geometry(package)[2] << "x"
        << server.Geometry(package)[3];
    EXPECT_TRUE(server.Placed(program, packageId, kPackage, 2));
    cairo_surface_destroy(server.Grab(std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") +
                                      "/vorn-realscreen-scale2-small.png"));
}

// Without VORN_SCALE the desktop's own setting decides, as toolkits read
// it: an Xft.dpi of 192 in the X server's resources draws every window at
// twice its size, 96 at its own.
TEST(RealScreen, TheDesktopsDpiSetsTheScale)
{
    if (FindProgram("Xvfb").empty() || FindProgram("xdotool").empty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed (tools/deps installs them)";
    for (int scale : {2, 1}) {
        SCOPED_TRACE(scale);
        XServer server("2048x1536");
        ASSERT_TRUE(server.Ok()) << "Xvfb did not start";
        std::string resources = "Xft.dpi:\t" + std::to_string(96 * scale) + "\n";
        XChangeProperty(server.x, DefaultRootWindow(server.x), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                        int(resources.size()));
        XSync(server.x, False);
        ProgramSetup setup;
        ASSERT_TRUE(setup.ok);
        std::vector<std::string> environment = setup.Environment();
        environment.push_back("VORN_SCALE=");
        environment.push_back("GDK_SCALE=");
        Program program(
            OnScreen(server, std::string(VORN_BINARY_DIR) + "/VornManager", environment));
        int main = program.WaitForWindow(kTitle);
        ASSERT_GT(main, 0) << "no main window";
        ::Window window = ShownWindow(server, kTitle);
        ASSERT_NE(window, 0u);
        std::vector<double> frame = program.WindowFrame(main);
        ASSERT_EQ(frame.size(), 4u);
        EXPECT_EQ(server.Geometry(window)[2], int(frame[2] - frame[0] + 1) * scale);
        EXPECT_TRUE(server.Placed(program, main, kTitle, scale));
    }
}

#endif
