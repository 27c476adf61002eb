// The program itself on the real screen, on a demo volume: its Terminal
// sessions, menus, list, package window, a link dragged out onto a folder,
// buttons and shortcuts, all by xdotool on a private X server.
#include "DropTarget.h"
#include "Fixture.h"
#include "XServer.h"

#include <fstream>

#if defined(VORN_HAVE_SDL2) && defined(VORN_HAVE_X11)

namespace {

using namespace vorn::test;
using display::JsonValue;

// A person answers the Terminal window of a session: the keyboard to it,
// then Enter, which closes it once the job is done.
void AnswerTerminal(const XServer& server, const std::string& title)
{
    ::Window terminal = 0;
    ASSERT_TRUE(WaitFor([&] { return (terminal = server.Find(title)) != 0; }, 30000))
        << "no Terminal window \"" << title << "\"";
    // A window the program recreates gets a new id: look it up again.
    ASSERT_TRUE(WaitFor([&] {
        terminal = server.Find(title);
        return terminal != 0 && server.Viewable(terminal);
    }));
    server.Xdo({"windowfocus", std::to_string(terminal), "key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return server.Find(title) == 0; }, 30000))
        << "the Terminal window \"" << title << "\" stayed";
}

TEST(RealScreen, TheProgramOnADemoVolume)
{
    REQUIRE_REAL_SCREEN(server);
    if (FindProgram("xterm").empty())
        GTEST_SKIP() << "xterm is not installed (tools/deps installs it)";
    TestVolume scratch;
    std::string volume = scratch.Root() + "/demo";
    std::string made;
    ASSERT_EQ(RunProgram({std::string(VORN_SOURCE_DIR) + "/tools/demo-volume", volume}, &made, 180),
              0)
        << made;
    Program program(OnScreen(server, std::string(VORN_BINARY_DIR) + "/VornManager",
                             {"VORN_BOOT_VOLUME=" + volume}));

    // The first install runs in a Terminal window; then the main window.
    AnswerTerminal(server, "Vorn Manager: Vorn Manager firstinstall.pl script");
    int main = program.WaitForWindow("Vorn Package Manager");
    ASSERT_GT(main, 0) << "no main window";
    ::Window window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = server.Find("Vorn Package Manager")) != 0; }));
    // A window the program recreates gets a new id: look it up again.
    ASSERT_TRUE(WaitFor([&] {
        window = server.Find("Vorn Package Manager");
        return window != 0 && server.Viewable(window);
    }));
    ASSERT_TRUE(program.Idle());
    std::vector<double> frame = program.WindowFrame(main);
    ASSERT_EQ(frame.size(), 4u);
    std::vector<int> geometry = server.Geometry(window);
    EXPECT_EQ(geometry[0], int(frame[0]));
    EXPECT_EQ(geometry[1], int(frame[1]));
    auto screenX = [&](double x) { return std::to_string(int(frame[0] + x)); };
    auto screenY = [&](double y) { return std::to_string(int(frame[1] + y)); };

    // A click on "File" opens its menu in a window of its own on the X
    // screen; Escape closes it.
    std::vector<double> bar = program.ViewFrame(main, "ManagerMenuBar");
    ASSERT_EQ(bar.size(), 4u);
    server.Xdo({"mousemove", screenX(bar[0] + 17), screenY(bar[1] + 9), "click", "1"});
    ::Window menu = 0;
    ASSERT_TRUE(WaitFor([&] { return (menu = server.Find("File")) != 0 && server.Viewable(menu); }))
        << "the File menu did not open";
    ASSERT_TRUE(program.Idle());
    std::string path = ShotPath("file-menu");
    cairo_surface_destroy(server.Grab(path));
    printf("real screen, File menu: %s\n", path.c_str());
    server.Xdo({"key", "Escape"});
    EXPECT_TRUE(WaitFor([&] { return server.Find("File") == 0; })) << "the menu stayed open";

    // The CVS Get shortcut fills the list.
    server.Xdo({"mousemove", screenX(300), screenY(300), "key", "ctrl+g"});
    AnswerTerminal(server, "Vorn Manager: CVS Get");
    ASSERT_TRUE(WaitFor([&] { return !ListRows(program, main).empty(); }, 20000))
        << "no packages after CVS Get";

    // Down the tree by its triangles to the first version; a click selects
    // a row, a double click on a version opens its package window.
    std::vector<double> list = program.ViewFrame(main, "Package List");
    ASSERT_EQ(list.size(), 4u);
    constexpr double kRowHeight = 20;
    for (int level = 0; level < 3; level++) {
        std::vector<ShownRow> rows = ListRows(program, main);
        size_t at = 0;
        while (at < rows.size() && rows[at].level != level)
            at++;
        ASSERT_LT(at, rows.size()) << "no row of level " << level;
        double y = list[1] + kRowHeight * double(at) + kRowHeight / 2;
        server.Xdo({"mousemove", screenX(list[0] + 9 + 20 * level), screenY(y), "click", "1"});
        ASSERT_TRUE(WaitFor([&] {
            std::vector<ShownRow> now = ListRows(program, main);
            return at < now.size() && now[at].expanded;
        })) << "row "
            << rows[at].name << " did not open";
    }
    std::vector<ShownRow> rows = ListRows(program, main);
    size_t version = 0, package = 0;
    while (version < rows.size() && rows[version].level != 3)
        version++;
    ASSERT_LT(version, rows.size());
    package = version - 1;
    server.Xdo({"mousemove", screenX(list[0] + 150),
                screenY(list[1] + kRowHeight * double(package) + kRowHeight / 2), "click", "1"});
    EXPECT_TRUE(WaitFor([&] {
        return program.Send("list " + std::to_string(main))["selection"].AsInt() ==
               int64(rows[package].index);
    })) << "the click did not select "
        << rows[package].name;
    std::string title = "Vorn Package: " + rows[package].name + " " + rows[version].name;
    server.Xdo({"mousemove", screenX(list[0] + 150),
                screenY(list[1] + kRowHeight * double(version) + kRowHeight / 2), "click",
                "--repeat", "2", "--delay", "80", "1"});
    int packageWindow = program.WaitForWindow(title);
    ASSERT_GT(packageWindow, 0) << "no window " << title;
    ::Window shown = 0;
    ASSERT_TRUE(
        WaitFor([&] { return (shown = server.Find(title)) != 0 && server.Viewable(shown); }));
    ASSERT_TRUE(program.Idle());
    path = ShotPath("package-window");
    cairo_surface_destroy(server.Grab(path));
    printf("real screen, package window: %s\n", path.c_str());

    // One of its web links dragged onto a folder becomes a bookmark file
    // there.
    std::vector<double> packageFrame = program.WindowFrame(packageWindow);
    ASSERT_EQ(packageFrame.size(), 4u);
    std::vector<double> link;
    std::function<void(const JsonValue&, double, double)> findLink = [&](const JsonValue& views,
                                                                         double x, double y) {
        for (size_t i = 0; i < views.Size() && link.empty(); i++) {
            const JsonValue& box = views[i]["frame"];
            double left = x + box[0].AsNumber(), top = y + box[1].AsNumber();
            if (views[i]["class"].AsString() == "URLView" &&
                views[i]["text"].AsString().rfind("http://", 0) == 0)
                link = {left, top};
            findLink(views[i]["children"], left, top);
        }
    };
    findLink(program.Send("views " + std::to_string(packageWindow))["views"], 0, 0);
    ASSERT_EQ(link.size(), 2u) << "no web link in the package window";
    std::string folder = scratch.Root() + "/drop";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    {
        DropTarget target(server, folder);
        ASSERT_TRUE(target.Ok());
        int x = int(packageFrame[0] + link[0] + 10), y = int(packageFrame[1] + link[1] + 8);
        server.Xdo({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
        server.Xdo({"mousemove", std::to_string(x + 5), std::to_string(y + 4), "sleep", "0.1",
                    "mousemove", std::to_string(x + 30), std::to_string(y + 30)});
        ASSERT_TRUE(WaitFor([&] { return !program.Send("drag")["drag"].IsNull(); }))
            << "the link did not start a drag";
        server.Xdo({"mousemove", "650", "450", "sleep", "0.2", "mousemove", "660", "460", "sleep",
                    "0.2", "mouseup", "1"});
        ASSERT_TRUE(WaitFor([&] { return target.Finished(); })) << "the drop did not finish";
        EXPECT_EQ(target.Result(), "S");
        struct stat info;
        EXPECT_TRUE(WaitFor(
            [&] { return stat((folder + "/Vorn Download Bookmark").c_str(), &info) == 0; }));
    }

    // Its Close button closes it.
    std::vector<double> close = program.ViewFrame(packageWindow, "Close");
    ASSERT_EQ(close.size(), 4u);
    server.Xdo({"mousemove", std::to_string(int(packageFrame[0] + (close[0] + close[2]) / 2)),
                std::to_string(int(packageFrame[1] + (close[1] + close[3]) / 2)), "click", "1"});
    EXPECT_TRUE(WaitFor([&] { return server.Find(title) == 0; })) << "the Close button";

    // The Quit shortcut ends the program.
    server.Xdo({"mousemove", screenX(300), screenY(300), "key", "ctrl+q"});
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace

#endif
