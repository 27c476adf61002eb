// The real screen: programs on the sdl screen of a private X server (Xvfb),
// driven by xdotool as a person would, checked through their remote control
// and by photographs of the X screen. Skipped where Xvfb or xdotool is not
// installed (tools/deps installs both).
#include "DropTarget.h"
#include "Fixture.h"
#include "XServer.h"

#include <fstream>

#include <algorithm>

#include <Display.h>

#if defined(VORN_HAVE_SDL2) && defined(VORN_HAVE_X11)

namespace {

using namespace vorn::test;
using display::JsonValue;

TEST(RealScreen, DemoWindowTakesPointerKeysAndTheCloseBox)
{
    REQUIRE_REAL_SCREEN(server);
    Program demo(OnScreen(server, std::string(VORN_BINARY_DIR) + "/display-demo"));
    int id = demo.WaitForWindow("Display Demo");
    ASSERT_GT(id, 0) << "the demo window did not come up";
    ::Window window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = server.Find("Display Demo")) != 0; }));
    // A window the program recreates gets a new id: look it up again.
    ASSERT_TRUE(WaitFor([&] {
        window = server.Find("Display Demo");
        return window != 0 && server.Viewable(window);
    }));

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
    server.Xdo({"mousemove", "150", "170"});
    EXPECT_TRUE(WaitFor([&] { return demo.Send("cursor")["cursor"].AsString() == "custom"; }));
    server.Xdo({"click", "1"});
    EXPECT_TRUE(WaitFor([&] { return demo.View(id, "Counter")["value"].AsInt() == 1; }));
    server.Xdo({"click", "--repeat", "2", "--delay", "50", "1"});
    EXPECT_TRUE(WaitFor([&] { return demo.View(id, "Counter")["value"].AsInt() == 3; }));
    EXPECT_EQ(demo.View(id, "Counter")["text"].AsString(), "Clicks: 3");

    // Keys go to the focused counter: "b" rings the bell, "x" does not.
    server.Xdo({"type", "xb"});
    EXPECT_TRUE(WaitFor([&] { return demo.Send("beeps")["beeps"].AsInt() == 1; }));
    ASSERT_TRUE(demo.Idle());
    EXPECT_EQ(demo.Send("beeps")["beeps"].AsInt(), 1);

    // Leaving the counter gives the default pointer back.
    server.Xdo({"mousemove", "600", "500"});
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
    Program demo(
        OnScreen(server, std::string(VORN_BINARY_DIR) + "/display-demo", {"VORN_SCALE=2"}));
    int id = demo.WaitForWindow("Display Demo");
    ASSERT_GT(id, 0);
    ::Window window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = server.Find("Display Demo")) != 0; }));
    // A window the program recreates gets a new id: look it up again.
    ASSERT_TRUE(WaitFor([&] {
        window = server.Find("Display Demo");
        return window != 0 && server.Viewable(window);
    }));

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
    server.Xdo(
        {"mousemove", std::to_string(200 + 2 * 40), std::to_string(200 + 2 * 70), "click", "1"});
    EXPECT_TRUE(WaitFor([&] { return demo.View(id, "Counter")["value"].AsInt() == 1; }));
    std::string path = ShotPath("scaled");
    cairo_surface_destroy(server.Grab(path));
    printf("real screen, scale 2: %s\n", path.c_str());
}

// The drag source: a window with a link that, pressed and moved, drags a
// bookmark out as the link view does, and writes the file where a drop
// target's B_COPY_TARGET reply says. It runs in a child started by the
// tests below (the same test binary, with VORN_DRAG_SOURCE set).
class LinkView : public BView
{
public:
    LinkView() : BView(BRect(20, 20, 179, 39), "Link", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW)
    {
        SetViewColor(216, 216, 216);
    }

    void Draw(BRect) override
    {
        SetHighColor(0, 0, 255);
        DrawString("http://example.com/get", BPoint(2, 14));
    }

    void MouseDown(BPoint where) override
    {
        pressed = where;
        dragged = false;
        SetMouseEventMask(B_POINTER_EVENTS, 0);
    }

    void MouseMoved(BPoint where, uint32, const BMessage*) override
    {
        uint32 buttons = 0;
        Window()->CurrentMessage()->FindInt32("buttons", reinterpret_cast<int32*>(&buttons));
        if (!buttons || dragged ||
            (std::abs(where.x - pressed.x) <= 10 && std::abs(where.y - pressed.y) <= 10))
            return;
        dragged = true;
        BMessage drag(B_MIME_DATA);
        drag.AddInt32("be:actions", int32(B_COPY_TARGET));
        drag.AddString("be:types", "application/octet-stream");
        drag.AddString("be:filetypes", "application/x-vnd.Be-bookmark");
        drag.AddString("be:type_descriptions", "bookmark");
        drag.AddString("be:clip_name", "Vorn Download Bookmark");
        drag.AddString("be:url", "http://example.com/get");
        const char text[] = "http://example.com/get";
        drag.AddData("text/plain", B_MIME_DATA, text, sizeof text);
        DragMessage(&drag, BRect(0, 0, 40, 12), this);
        printf("drag source: dragging\n");
        fflush(stdout);
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what != B_COPY_TARGET) {
            BView::MessageReceived(message);
            return;
        }
        entry_ref directory;
        const char* name = nullptr;
        if (message->FindRef("directory", &directory) == B_OK &&
            message->FindString("name", &name) == B_OK) {
            std::ofstream(directory.path + "/" + name) << "bookmark http://example.com/get\n";
            printf("drag source: wrote %s/%s\n", directory.path.c_str(), name);
            fflush(stdout);
        }
    }

private:
    BPoint pressed;
    bool dragged = false;
};

class DragSourceWindow : public BWindow
{
public:
    DragSourceWindow()
        : BWindow(BRect(100, 100, 299, 179), "Drag Source", B_TITLED_WINDOW, B_NOT_RESIZABLE)
    {
        AddChild(new LinkView);
    }

    bool QuitRequested() override
    {
        be_app->PostMessage(B_QUIT_REQUESTED);
        return true;
    }
};

TEST(RealScreenDragSource, RunsWhenAskedTo)
{
    if (!getenv("VORN_DRAG_SOURCE"))
        GTEST_SKIP() << "the drag source of the drag tests runs in their child process";
    BApplication app("application/x-vnd.vorn-drag-source");
    (new DragSourceWindow)->Show();
    app.Run();
}

// Starts the drag source on the server, drags its link onto the target.
void DragLinkOnto(const XServer& server, Program& source)
{
    int id = source.WaitForWindow("Drag Source");
    ASSERT_GT(id, 0) << "the drag source did not come up";
    ::Window window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = server.Find("Drag Source")) != 0; }));
    // A window the program recreates gets a new id: look it up again.
    ASSERT_TRUE(WaitFor([&] {
        window = server.Find("Drag Source");
        return window != 0 && server.Viewable(window);
    }));
    ASSERT_TRUE(source.Idle());
    server.Xdo({"mousemove", "140", "130", "mousedown", "1"});
    server.Xdo({"mousemove", "150", "135", "sleep", "0.1", "mousemove", "170", "150"});
    ASSERT_TRUE(WaitFor([&] { return !source.Send("drag")["drag"].IsNull(); }))
        << "no drag started";
    server.Xdo({"mousemove", "650", "450", "sleep", "0.2", "mousemove", "660", "460", "sleep",
                "0.2", "mouseup", "1"});
}

TEST(RealScreen, LinkDroppedOnAFolderIsSavedThere)
{
    REQUIRE_REAL_SCREEN(server);
    TestVolume scratch;
    const std::string& folder = scratch.Root();
    DropTarget target(server, folder);
    ASSERT_TRUE(target.Ok());
    std::string self = std::string(VORN_BINARY_DIR) + "/e2e_tests";
    Program source(
        OnScreen(server, self, {"VORN_DRAG_SOURCE=1", "GTEST_FILTER=RealScreenDragSource.*"}));
    DragLinkOnto(server, source);

    // The folder took the file by direct save; the program wrote it when
    // the view's B_COPY_TARGET reply came, and the drag is over.
    ASSERT_TRUE(WaitFor([&] { return target.Finished(); })) << "the drop did not finish";
    EXPECT_EQ(target.Result(), "S");
    std::vector<std::string> types = target.Types();
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types[0], "XdndDirectSave0");
    // File managers would take a web address in a text/uri-list for a file
    // to copy, and prefer it to the direct save.
    EXPECT_EQ(std::count(types.begin(), types.end(), "text/uri-list"), 0);
    std::string file = folder + "/Vorn Download Bookmark";
    EXPECT_TRUE(WaitFor([&] { return !ReadHostFile(file).empty(); })) << file;
    EXPECT_EQ(ReadHostFile(file), "bookmark http://example.com/get\n");
    // The program ends the drag once it has seen the folder's answer, which
    // may come after the file is written.
    EXPECT_TRUE(WaitFor([&] { return source.Send("drag")["drag"].IsNull(); }))
        << "the drag did not end";

    // A second drop of the same name leaves the file as it is and takes the
    // next free name.
    DropTarget again(server, folder);
    ASSERT_TRUE(again.Ok());
    DragLinkOnto(server, source);
    ASSERT_TRUE(WaitFor([&] { return again.Finished(); })) << "the second drop did not finish";
    EXPECT_EQ(again.Result(), "S");
    std::string second = folder + "/Vorn Download Bookmark 2";
    EXPECT_TRUE(WaitFor([&] { return !ReadHostFile(second).empty(); })) << second;
    EXPECT_EQ(ReadHostFile(second), "bookmark http://example.com/get\n");
    EXPECT_EQ(ReadHostFile(file), "bookmark http://example.com/get\n");
}

TEST(RealScreen, LinkDroppedOnTextIsItsAddress)
{
    REQUIRE_REAL_SCREEN(server);
    DropTarget target(server, std::string());
    ASSERT_TRUE(target.Ok());
    std::string self = std::string(VORN_BINARY_DIR) + "/e2e_tests";
    Program source(
        OnScreen(server, self, {"VORN_DRAG_SOURCE=1", "GTEST_FILTER=RealScreenDragSource.*"}));
    DragLinkOnto(server, source);
    ASSERT_TRUE(WaitFor([&] { return target.Finished(); })) << "the drop did not finish";
    EXPECT_EQ(target.Result(), "http://example.com/get");
}

// A target that shows a window of its own after the drop (a question, an
// error) is still at work: the drag waits past its silence limit for the
// answer.
TEST(RealScreen, DragWaitsWhileTheTargetAsks)
{
    REQUIRE_REAL_SCREEN(server);
    DropTarget target(server, std::string(), 7000);
    ASSERT_TRUE(target.Ok());
    std::string self = std::string(VORN_BINARY_DIR) + "/e2e_tests";
    Program source(
        OnScreen(server, self, {"VORN_DRAG_SOURCE=1", "GTEST_FILTER=RealScreenDragSource.*"}));
    DragLinkOnto(server, source);
    ASSERT_TRUE(WaitFor([&] { return server.Find("Drop Question") != 0; }))
        << "the target asked nothing";
    std::string path = ShotPath("drop-question");
    cairo_surface_destroy(server.Grab(path));
    printf("real screen, the target's question: %s\n", path.c_str());
    ASSERT_TRUE(WaitFor([&] { return target.Finished(); }, 15000)) << "the drop did not finish";
    EXPECT_EQ(target.Result(), "http://example.com/get");
    EXPECT_TRUE(WaitFor([&] { return source.Send("drag")["drag"].IsNull(); }))
        << "the drag did not end as delivered";
    EXPECT_EQ(source.Errors().find("the drag failed"), std::string::npos) << source.Errors();

    // The pointer was the person's while the target asked; the link drags
    // again as before.
    DropTarget again(server, std::string());
    ASSERT_TRUE(again.Ok());
    DragLinkOnto(server, source);
    ASSERT_TRUE(WaitFor([&] { return again.Finished(); })) << "the second drop did not finish";
    EXPECT_EQ(again.Result(), "http://example.com/get");
}

// An X error for a window that has gone does not end the program, also when
// it is read only as the screen ends: SDL closes its connections after it
// has put back the error handler that was there before its start, and
// closing a connection reads the errors it still holds (a wake-up that SDL
// sent to a window that had just gone). The screen's handler is the one
// there before SDL's start. In a child process, which Xlib's own handler
// would end with status 1.
TEST(RealScreen, AnXErrorReadAsTheScreenEndsIsIgnored)
{
    REQUIRE_REAL_SCREEN(server);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Xlib's handler, as in a program (the test's own swallows errors).
        XSetErrorHandler(nullptr);
        setenv("DISPLAY", server.Name().c_str(), 1);
        display::Display* screen = display::LoadSdlScreen(1);
        if (!screen)
            _exit(3);
        screen->Finish();
        // A window that has gone, and a request for it whose error is read.
        ::Display* x = XOpenDisplay(server.Name().c_str());
        if (!x)
            _exit(4);
        ::Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(x, gone);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = gone;
        event.xclient.format = 32;
        XSendEvent(x, gone, False, NoEventMask, &event);
        XSync(x, False);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: Xlib's handler ended it";
}

} // namespace

#endif
