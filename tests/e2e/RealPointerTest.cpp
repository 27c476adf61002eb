// The program under a real pointer: every control of its windows moved,
// pressed and released by xdotool on a private X server, with a window
// manager from the desktop and without one, at scale 1 and 2. Each effect
// is read back through the remote control or the logs of the stand-ins.
#include "RealScreen.h"

#if defined(VORN_HAVE_SDL2) && defined(VORN_HAVE_X11)

#include <cctype>
#include <map>
#include <memory>
#include <sstream>

namespace {

using namespace vorn::test::screen;

struct Setup
{
    bool windowManager;
    int scale;
};

std::string SetupName(const ::testing::TestParamInfo<Setup>& info)
{
    return std::string(info.param.windowManager ? "Openbox" : "NoWindowManager") + "Scale" +
           std::to_string(info.param.scale);
}

void WriteScript(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
}

// The program on a demo volume on a private X server of its own. The
// Terminal and browser stand-ins of the volume find an xterm and an
// xdg-open of the test first: they note what they were asked for and run
// the job without a window, so that no window of another program takes
// the screen.
class RealPointer : public ::testing::TestWithParam<Setup>
{
protected:
    void SetUp() override
    {
        if (FindProgram("Xvfb").empty() || FindProgram("xdotool").empty())
            GTEST_SKIP() << "Xvfb or xdotool is not installed (tools/deps installs them)";
        if (GetParam().windowManager && FindProgram("openbox").empty())
            GTEST_SKIP() << "openbox is not installed (tools/deps installs it)";
        server = std::make_unique<XServer>();
        ASSERT_TRUE(server->Ok()) << "Xvfb did not start";
        if (GetParam().windowManager) {
            manager = std::make_unique<WindowManager>(*server);
            ASSERT_TRUE(manager->Ok()) << "openbox did not take the screen";
        }
        volume = scratch.Root() + "/demo";
        std::string made;
        ASSERT_EQ(vorn::test::RunProgram(
                      {std::string(VORN_SOURCE_DIR) + "/tools/demo-volume", volume}, &made, 180),
                  0)
            << made;
        std::string bin = scratch.Root() + "/bin";
        ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
        terminalLog = scratch.Root() + "/xterm.log";
        browserLog = scratch.Root() + "/xdg-open.log";
        WriteScript(bin + "/xterm", "#!/bin/sh\n"
                                    "title=\n"
                                    "while [ $# -gt 0 ]; do\n"
                                    "  case \"$1\" in\n"
                                    "    -T) title=$2; shift 2 ;;\n"
                                    "    -e) shift; break ;;\n"
                                    "    *) shift ;;\n"
                                    "  esac\n"
                                    "done\n"
                                    "printf '%s\\n' \"$title\" >> '" +
                                        terminalLog +
                                        "'\n"
                                        "if [ $# -gt 0 ]; then \"$@\" </dev/null >/dev/null "
                                        "2>&1; fi\n"
                                        "exit 0\n");
        WriteScript(bin + "/xdg-open",
                    "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + browserLog + "'\nexit 0\n");
        const char* path = getenv("PATH");
        program = std::make_unique<ScreenProgram>(
            *server, std::string(VORN_BINARY_DIR) + "/VornManager",
            std::vector<std::string>{"VORN_BOOT_VOLUME=" + volume,
                                     "VORN_SCALE=" + std::to_string(GetParam().scale),
                                     "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")});
        hand = std::make_unique<Hand>(*server, GetParam().scale);
        main = program->WaitForWindow("Vorn Package Manager");
        ASSERT_GT(main, 0) << "no main window";
        ::Window window = 0;
        ASSERT_TRUE(WaitFor([&] {
            window = server->Find("Vorn Package Manager");
            return window != 0 && server->Viewable(window);
        }));
        ASSERT_TRUE(Settled());
        // The program knows where its window is, also once a window manager
        // has framed and placed it (to its own pixel, which at scale 2 is
        // two of the screen's).
        int scale = GetParam().scale;
        std::vector<int> geometry;
        std::vector<double> frame;
        EXPECT_TRUE(WaitFor([&] {
            window = server->Find("Vorn Package Manager");
            geometry = server->Geometry(window);
            frame = program->WindowFrame(main);
            return frame.size() == 4 && std::abs(int(frame[0]) * scale - geometry[0]) < scale &&
                   std::abs(int(frame[1]) * scale - geometry[1]) < scale;
        })) << "the window is at "
            << geometry[0] << "," << geometry[1] << ", the program has "
            << (frame.empty() ? -1 : frame[0]) << "," << (frame.empty() ? -1 : frame[1]);
    }

    void TearDown() override
    {
        // What the screen showed when something went wrong, and the windows.
        if (HasFailure() && server && program) {
            Shot("failure");
            JsonValue windows = program->Send("windows")["windows"];
            for (size_t i = 0; i < windows.Size(); i++) {
                printf("window %d \"%s\"%s%s%s\n", int(windows[i]["id"].AsInt()),
                       windows[i]["title"].AsString().c_str(),
                       windows[i]["shown"].AsBool() ? " shown" : "",
                       windows[i]["active"].AsBool() ? " active" : "",
                       windows[i]["busy"].AsBool() ? " busy" : "");
            }
        }
    }

    // Every job done and every looper idle.
    bool Settled()
    {
        return WaitFor([&] { return program->Idle(); }, 60000);
    }

    // The command lines of the jobs the program started, in order.
    std::vector<std::string> Commands()
    {
        std::vector<std::string> found;
        std::istringstream in(ReadFile(program->output));
        const std::string mark = "TerminalSession command line is: ";
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(mark, 0) == 0)
                found.push_back(line.substr(mark.size()));
        }
        return found;
    }

    // Waits for the job after the first count; its command line, or "".
    std::string NextCommand(size_t count)
    {
        std::vector<std::string> now;
        if (!WaitFor([&] { return (now = Commands()).size() > count; }, 30000))
            return std::string();
        return now[count];
    }

    // The remote id of the shown window of that title, or 0.
    int ShownWindow(const std::string& title)
    {
        JsonValue windows = program->Send("windows")["windows"];
        for (size_t i = 0; i < windows.Size(); i++) {
            if (windows[i]["title"].AsString() == title && windows[i]["shown"].AsBool())
                return int(windows[i]["id"].AsInt());
        }
        return 0;
    }

    bool Active(int id)
    {
        JsonValue windows = program->Send("windows")["windows"];
        for (size_t i = 0; i < windows.Size(); i++) {
            if (windows[i]["id"].AsInt() == id)
                return windows[i]["active"].AsBool();
        }
        return false;
    }

    // The titles of the shown menu windows of the main window's bar.
    std::vector<std::string> OpenMenus()
    {
        std::vector<std::string> open;
        for (const char* title : {"File", "System", "Package", "About"}) {
            if (ShownWindow(title))
                open.push_back(title);
        }
        return open;
    }

    // The middle of a title of the bar, in screen coordinates.
    std::pair<double, double> Title(const std::string& label)
    {
        std::vector<double> frame = program->WindowFrame(main);
        std::vector<double> bar = program->ViewFrame(main, "ManagerMenuBar");
        JsonValue items = program->View(main, "ManagerMenuBar")["items"];
        for (size_t i = 0; i < items.Size() && frame.size() == 4 && bar.size() == 4; i++) {
            if (items[i]["label"].AsString() != label)
                continue;
            const JsonValue& box = items[i]["frame"];
            return {frame[0] + bar[0] + (box[0].AsNumber() + box[2].AsNumber()) / 2,
                    frame[1] + bar[1] + (box[1].AsNumber() + box[3].AsNumber()) / 2};
        }
        ADD_FAILURE() << "no title " << label;
        return {0, 0};
    }

    // An item of an open menu: its index, and a point well inside it on the
    // screen; index -1 when there is none.
    struct Item
    {
        int index = -1;
        double x = 0, y = 0;
        bool highlighted = false;
    };
    Item MenuItem(int menuWindow, const std::string& label)
    {
        Item found;
        std::vector<double> frame = program->WindowFrame(menuWindow);
        JsonValue items = program->View(menuWindow, "MenuView")["items"];
        for (size_t i = 0; i < items.Size() && frame.size() == 4; i++) {
            if (items[i]["label"].AsString() != label)
                continue;
            const JsonValue& box = items[i]["frame"];
            found.index = int(i);
            found.x = frame[0] + box[0].AsNumber() + 24;
            found.y = frame[1] + (box[1].AsNumber() + box[3].AsNumber()) / 2;
            found.highlighted = items[i]["highlighted"].AsBool();
        }
        return found;
    }

    int HighlightedIndex(int menuWindow)
    {
        JsonValue items = program->View(menuWindow, "MenuView")["items"];
        for (size_t i = 0; i < items.Size(); i++) {
            if (items[i]["highlighted"].AsBool())
                return int(i);
        }
        return -1;
    }

    void Shot(const std::string& name)
    {
        std::string path = ShotPath((name + "-" + SetupName({GetParam(), 0})).c_str());
        cairo_surface_destroy(server->Grab(path));
        printf("real pointer, %s: %s\n", name.c_str(), path.c_str());
    }

    vorn::test::TestVolume scratch;
    std::unique_ptr<XServer> server;
    std::unique_ptr<WindowManager> manager;
    std::unique_ptr<ScreenProgram> program;
    std::unique_ptr<Hand> hand;
    std::string volume;
    std::string terminalLog;
    std::string browserLog;
    int main = -1;
};

// What each item of the main window's menus starts: a part of the job's
// command line.
const std::map<std::string, std::string> kEffects = {
    {"New Terminal", "-t Vorn Manager: Sub-Shell"},
    {"CVS Get", "-t Vorn Manager: CVS Get "},
    {"CVS Update", "-t Vorn Manager: CVS Update "},
    {"Rebuild Be Menu", "-t Vorn Manager: Building Be Menu "},
    {"About Vorn ...", "NetPositive /boot/beos/Errata/system/Vorn/Manager/vorn.html"},
    {"About Vorn Manager ...", "NetPositive /boot/beos/Errata/system/Vorn/Manager/manager.html"},
    {"About Tolvik Development ...",
     "NetPositive /boot/beos/Errata/system/Vorn/Manager/index.html"},
    {"Vorn Manager Help ...", "NetPositive /boot/beos/Errata/system/Vorn/Manager/help.html"},
};

TEST_P(RealPointer, EveryMenuItemByGlideAndClickAndByPressDragRelease)
{
    bool shot = false;
    JsonValue menus = program->Send("menus " + std::to_string(main))["menus"];
    ASSERT_EQ(menus.Size(), 4u);
    for (size_t m = 0; m < menus.Size(); m++) {
        std::string title = menus[m]["label"].AsString();
        const JsonValue& items = menus[m]["items"];
        for (size_t i = 0; i < items.Size(); i++) {
            std::string label = items[i]["label"].AsString();
            if (items[i]["separator"].AsBool() || label == "Quit")
                continue;
            for (bool drag : {false, true}) {
                SCOPED_TRACE(title + " / " + label +
                             (drag ? " by press-drag-release" : " by click"));
                // Whether it is enabled now: a job may have changed it.
                bool enabled = false;
                JsonValue now = program->Send("menus " + std::to_string(main))["menus"][m]["items"];
                for (size_t k = 0; k < now.Size(); k++) {
                    if (now[k]["label"].AsString() == label)
                        enabled = now[k]["enabled"].AsBool();
                }
                size_t before = Commands().size();
                auto [titleX, titleY] = Title(title);
                if (drag) {
                    hand->Glide(titleX, titleY);
                    hand->Press();
                } else {
                    hand->Click(titleX, titleY);
                }
                int menu = 0;
                ASSERT_TRUE(WaitFor([&] { return (menu = ShownWindow(title)) != 0; }))
                    << "the menu did not open";
                Item item = MenuItem(menu, label);
                ASSERT_GE(item.index, 0) << "the open menu has no such item";
                // Down from the title over the items above it onto it.
                hand->Glide(titleX, item.y - 4);
                hand->Glide(item.x, item.y);
                if (enabled) {
                    EXPECT_TRUE(WaitFor([&] { return MenuItem(menu, label).highlighted; }))
                        << "the item under the pointer is not highlighted";
                }
                // The menu that opened is the one under the pointer still:
                // no other title's menu came up on the way.
                EXPECT_EQ(OpenMenus(), std::vector<std::string>{title});
                EXPECT_EQ(ShownWindow(title), menu) << "the menu was opened again";
                if (!shot) {
                    Shot("menu-item");
                    shot = true;
                }
                if (drag)
                    hand->Release();
                else
                    hand->Xdo({"click", "1"});
                if (enabled) {
                    std::string command = NextCommand(before);
                    auto effect = kEffects.find(label);
                    ASSERT_NE(effect, kEffects.end());
                    EXPECT_NE(command.find(effect->second), std::string::npos)
                        << "chose nothing or something else: " << command;
                    EXPECT_TRUE(WaitFor([&] { return OpenMenus().empty(); }))
                        << "the menu stayed open";
                    ASSERT_TRUE(Settled());
                } else {
                    // A disabled item chooses nothing; its menu stays open
                    // until Escape.
                    ASSERT_TRUE(Settled());
                    EXPECT_EQ(Commands().size(), before) << "a disabled item started a job";
                    EXPECT_EQ(OpenMenus(), std::vector<std::string>{title});
                    hand->Key("Escape");
                    EXPECT_TRUE(WaitFor([&] { return OpenMenus().empty(); }))
                        << "Escape left the menu open";
                }
            }
        }
    }
    // Quit ends the program: by a click at scale 1, by press-drag-release at
    // scale 2.
    auto [titleX, titleY] = Title("File");
    bool drag = GetParam().scale == 2;
    if (drag) {
        hand->Glide(titleX, titleY);
        hand->Press();
    } else {
        hand->Click(titleX, titleY);
    }
    int menu = 0;
    ASSERT_TRUE(WaitFor([&] { return (menu = ShownWindow("File")) != 0; }));
    Item quit = MenuItem(menu, "Quit");
    hand->Glide(titleX, quit.y - 4);
    hand->Glide(quit.x, quit.y);
    if (drag)
        hand->Release();
    else
        hand->Xdo({"click", "1"});
    EXPECT_EQ(program->WaitForExit(), 0) << "Quit did not end the program";
}

TEST_P(RealPointer, MenusFollowThePointerAlongTheBarAndTheKeyboard)
{
    // Pressed on File and moved sideways along the bar, the button held:
    // each title's menu opens in turn, and a release over a title leaves
    // its menu open.
    const std::vector<std::string> titles = {"File", "System", "Package", "About"};
    auto [fileX, fileY] = Title("File");
    hand->Glide(fileX, fileY);
    hand->Press();
    for (const std::string& title : titles) {
        auto [x, y] = Title(title);
        hand->Glide(x, y);
        EXPECT_TRUE(WaitFor([&] { return OpenMenus() == std::vector<std::string>{title}; }))
            << "moving onto " << title << " did not open its menu alone";
    }
    hand->Release();
    EXPECT_TRUE(WaitFor([&] { return OpenMenus() == std::vector<std::string>{"About"}; }));
    // Open without the button, the menus follow the pointer along the bar
    // too, back to File.
    for (auto title = titles.rbegin(); title != titles.rend(); ++title) {
        auto [x, y] = Title(*title);
        hand->Glide(x, y);
        EXPECT_TRUE(WaitFor([&] { return OpenMenus() == std::vector<std::string>{*title}; }))
            << "gliding onto " << *title << " did not switch to its menu";
    }
    Shot("menu-along-the-bar");
    hand->Key("Escape");
    ASSERT_TRUE(WaitFor([&] { return OpenMenus().empty(); }));

    // F10 opens the first menu with its first item highlighted; the arrows
    // move through the items and the menus, Enter chooses, Escape closes.
    auto [x, y] = Title("About");
    hand->Glide(x + 200, y + 200);
    hand->Key("F10");
    int menu = 0;
    ASSERT_TRUE(WaitFor([&] { return (menu = ShownWindow("File")) != 0; })) << "F10";
    EXPECT_TRUE(WaitFor([&] { return HighlightedIndex(menu) == 0; }));
    hand->Key("Down");
    EXPECT_TRUE(WaitFor([&] { return HighlightedIndex(menu) == MenuItem(menu, "Quit").index; }))
        << "Down skips the separator onto Quit";
    hand->Key("Right");
    ASSERT_TRUE(WaitFor([&] { return (menu = ShownWindow("System")) != 0; })) << "Right";
    EXPECT_TRUE(WaitFor([&] { return HighlightedIndex(menu) == 0; }));
    Shot("menu-by-keyboard");
    size_t before = Commands().size();
    hand->Key("Return");
    EXPECT_NE(NextCommand(before).find(kEffects.at("CVS Get")), std::string::npos)
        << "Enter did not choose CVS Get";
    EXPECT_TRUE(WaitFor([&] { return OpenMenus().empty(); }));
    ASSERT_TRUE(Settled());
    hand->Key("F10");
    ASSERT_TRUE(WaitFor([&] { return ShownWindow("File") != 0; }));
    hand->Key("Escape");
    EXPECT_TRUE(WaitFor([&] { return OpenMenus().empty(); })) << "Escape after F10";

    // The shortcut of every enabled item with one.
    JsonValue menus = program->Send("menus " + std::to_string(main))["menus"];
    for (size_t m = 0; m < menus.Size(); m++) {
        const JsonValue& items = menus[m]["items"];
        for (size_t i = 0; i < items.Size(); i++) {
            std::string label = items[i]["label"].AsString();
            std::string shortcut = items[i]["shortcut"].AsString();
            if (!items[i]["enabled"].AsBool() || shortcut.empty() || label == "Quit")
                continue;
            SCOPED_TRACE(label);
            before = Commands().size();
            // Shortcuts reach the active window.
            ASSERT_TRUE(WaitFor([&] { return Active(main); })) << "the main window is not active";
            hand->Key("ctrl+" + std::string(1, char(tolower(shortcut[0]))));
            EXPECT_NE(NextCommand(before).find(kEffects.at(label)), std::string::npos);
            ASSERT_TRUE(Settled());
        }
    }
    hand->Key("ctrl+q");
    EXPECT_EQ(program->WaitForExit(), 0) << "the Quit shortcut";
}

INSTANTIATE_TEST_SUITE_P(Desktops, RealPointer,
                         ::testing::Values(Setup{false, 1}, Setup{false, 2}, Setup{true, 1},
                                           Setup{true, 2}),
                         SetupName);

} // namespace

#endif
