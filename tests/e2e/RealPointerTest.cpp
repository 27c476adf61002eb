// The program under a real pointer: every control of its windows moved,
// pressed and released by xdotool on a private X server, with a window
// manager from the desktop and without one, at scale 1 and 2. Each effect
// is read back through the remote control or the logs of the stand-ins.
#include "Fixture.h"
#include "XServer.h"

#include <fstream>

#if defined(VORN_HAVE_SDL2) && defined(VORN_HAVE_X11)

#include <cctype>
#include <map>
#include <memory>
#include <sstream>

namespace {

using namespace vorn::test;
using display::JsonValue;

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
        // A screen for the scale: at 2 the windows are twice as large.
        server = std::make_unique<XServer>(GetParam().scale == 2 ? "2048x1536" : "1024x768");
        ASSERT_TRUE(server->Ok()) << "Xvfb did not start";
        if (GetParam().windowManager) {
            manager = std::make_unique<WindowManager>(*server);
            ASSERT_TRUE(manager->Ok()) << "openbox did not take the screen";
        }
        volume = scratch.Root() + "/demo";
        std::string made;
        ASSERT_EQ(
            RunProgram({std::string(VORN_SOURCE_DIR) + "/tools/demo-volume", volume}, &made, 180),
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
        // The desktop's preferred applications: a web browser that notes
        // what it was asked to open, no mail program.
        std::string xdg = scratch.Root() + "/xdg";
        for (const char* dir : {"", "/applications"})
            ASSERT_EQ(mkdir((xdg + dir).c_str(), 0755), 0);
        WriteScript(bin + "/test-browser",
                    "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + browserLog + "'\nexit 0\n");
        std::ofstream(xdg + "/applications/test-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" << bin
            << "/test-browser %u\n";
        std::ofstream(xdg + "/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
               "text/html=test-browser.desktop\n";
        const char* path = getenv("PATH");
        program = std::make_unique<Program>(OnScreen(
            *server, std::string(VORN_BINARY_DIR) + "/VornManager",
            std::vector<std::string>{
                "VORN_BOOT_VOLUME=" + volume, "VORN_SCALE=" + std::to_string(GetParam().scale),
                "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin"), "XDG_CONFIG_HOME=" + xdg,
                "XDG_CONFIG_DIRS=" + xdg, "XDG_DATA_HOME=" + xdg, "XDG_DATA_DIRS=" + xdg}));
        hand = std::make_unique<Hand>(*server, GetParam().scale);
        main = program->WaitForWindow("Vorn Package Manager");
        ASSERT_GT(main, 0) << "no main window";
        ::Window window = 0;
        ASSERT_TRUE(WaitFor([&] {
            window = server->Find("Vorn Package Manager");
            return window != 0 && server->Viewable(window);
        }));
        ASSERT_TRUE(Settled());
        EXPECT_TRUE(Placed(main, "Vorn Package Manager"));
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

    // The program knows where its window is, also once a window manager
    // has framed and placed it.
    bool Placed(int id, const std::string& title)
    {
        return server->Placed(*program, id, title, GetParam().scale);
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
        std::istringstream in(program->Log());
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

    TestVolume scratch;
    std::unique_ptr<XServer> server;
    std::unique_ptr<WindowManager> manager;
    std::unique_ptr<Program> program;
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
                // The glide starts once the menu is on the X screen.
                ASSERT_TRUE(Placed(menu, title));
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
                    server->Xdo({"click", "1"});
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
        server->Xdo({"click", "1"});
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

// How many pixels of the rectangle (X pixels) have the colour.
int CountColour(cairo_surface_t* shot, int left, int top, int right, int bottom, rgb_color colour)
{
    int count = 0;
    for (int y = std::max(0, top); y <= bottom && y < cairo_image_surface_get_height(shot); y++) {
        for (int x = std::max(0, left); x <= right && x < cairo_image_surface_get_width(shot);
             x++) {
            if (Same(PixelAt(shot, x, y), colour))
                count++;
        }
    }
    return count;
}

TEST_P(RealPointer, TheListAPackageWindowItsLinksAndAnAlert)
{
    int scale = GetParam().scale;
    ASSERT_TRUE(WaitFor([&] { return Active(main); }));
    hand->Glide(Title("About").first + 200, Title("About").second + 200);
    hand->Key("ctrl+g");
    ASSERT_TRUE(WaitFor([&] { return !ListRows(*program, main).empty(); }, 30000))
        << "no packages after CVS Get";
    ASSERT_TRUE(Settled());
    std::vector<double> frame = program->WindowFrame(main);
    std::vector<double> list = program->ViewFrame(main, "Package List");
    ASSERT_EQ(list.size(), 4u);
    constexpr double kRowHeight = 20;
    auto rowY = [&](size_t at) {
        return frame[1] + list[1] + kRowHeight * double(at) + kRowHeight / 2;
    };
    auto triangle = [&](int level) { return frame[0] + list[0] + 9 + 20 * level; };

    // The triangle of the first category opens and closes it; then down the
    // tree to the first version.
    ASSERT_FALSE(ListRows(*program, main)[0].expanded);
    hand->Click(triangle(0), rowY(0));
    EXPECT_TRUE(WaitFor([&] { return ListRows(*program, main)[0].expanded; })) << "expand";
    hand->Click(triangle(0), rowY(0));
    EXPECT_TRUE(WaitFor([&] { return !ListRows(*program, main)[0].expanded; })) << "collapse";
    for (int level = 0; level < 3; level++) {
        std::vector<ShownRow> rows = ListRows(*program, main);
        size_t at = 0;
        while (at < rows.size() && rows[at].level != level)
            at++;
        ASSERT_LT(at, rows.size()) << "no row of level " << level;
        hand->Click(triangle(level), rowY(at));
        ASSERT_TRUE(WaitFor([&] {
            std::vector<ShownRow> now = ListRows(*program, main);
            return at < now.size() && now[at].expanded;
        })) << "row "
            << rows[at].name << " did not open";
    }
    std::vector<ShownRow> rows = ListRows(*program, main);
    size_t version = 0;
    while (version < rows.size() && rows[version].level != 3)
        version++;
    ASSERT_LT(version, rows.size());
    ASSERT_GE(version, 3u);
    // A click selects a row.
    hand->Click(frame[0] + list[0] + 150, rowY(version - 1));
    EXPECT_TRUE(WaitFor([&] {
        return program->Send("list " + std::to_string(main))["selection"].AsInt() ==
               int64(rows[version - 1].index);
    })) << "the click did not select "
        << rows[version - 1].name;

    // Long notes, so that the notes view can scroll.
    std::string notes = volume + "/vorn/packages/" + rows[version - 3].name + "/" +
                        rows[version - 2].name + "/" + rows[version - 1].name + "/" +
                        rows[version].name + "/notes";
    {
        std::ofstream out(notes, std::ios::app);
        ASSERT_TRUE(out.good()) << notes;
        for (int line = 1; line <= 60; line++)
            out << "Line " << line << " of the notes.\n";
    }

    // A double click on a version opens its package window.
    std::string title = "Vorn Package: " + rows[version - 1].name + " " + rows[version].name;
    hand->Click(frame[0] + list[0] + 150, rowY(version), 1, 2);
    int window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = ShownWindow(title)) != 0; }))
        << "no window " << title;
    ASSERT_TRUE(WaitFor([&] { return Active(window); }));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(Placed(window, title));
    std::vector<double> at = program->WindowFrame(window);
    ASSERT_EQ(at.size(), 4u);
    auto middle = [&](const std::vector<double>& box) {
        return std::pair<double, double>{at[0] + (box[0] + box[2]) / 2,
                                         at[1] + (box[1] + box[3]) / 2};
    };
    auto named = [&](const std::string& name) {
        return program->FindView(
            window, [&](const JsonValue& view) { return view["name"].AsString() == name; });
    };
    Shot("package-window");

    // Each button: a press released outside it does nothing, a click does
    // what it says; a disabled one does nothing.
    const std::pair<const char*, const char*> buttons[] = {
        {"InstallBin", " BIN "}, {"InstallSrc", " SRC "}, {"InstallDoc", " DOC "}};
    for (auto [name, component] : buttons) {
        SCOPED_TRACE(name);
        auto [button, box] = named(name);
        ASSERT_EQ(box.size(), 4u);
        auto [x, y] = middle(box);
        size_t before = Commands().size();
        hand->Drag(x, y, x, y - 60);
        ASSERT_TRUE(Settled());
        EXPECT_EQ(Commands().size(), before) << "a press released outside started a job";
        hand->Click(x, y);
        if (button["enabled"].AsBool()) {
            std::string command = NextCommand(before);
            EXPECT_NE(command.find(std::string("/boot/vorn/scripts/")), std::string::npos)
                << "the click started no script: " << command;
            EXPECT_NE(command.find(component), std::string::npos) << command;
        } else {
            ASSERT_TRUE(Settled());
            EXPECT_EQ(Commands().size(), before) << "a disabled button started a job";
        }
        ASSERT_TRUE(Settled());
        // The window hides while its job runs and comes back after it: the
        // next press is for it once it is on the screen and placed again,
        // where the window manager may have put it anew.
        ASSERT_TRUE(Placed(window, title));
        at = program->WindowFrame(window);
        ASSERT_EQ(at.size(), 4u);
    }

    // The check box turns on and off.
    {
        auto [box, frameOfBox] = named("InstallLoc");
        ASSERT_EQ(frameOfBox.size(), 4u);
        if (box["enabled"].AsBool()) {
            int64 value = box["value"].AsInt();
            hand->Click(at[0] + frameOfBox[0] + 7, at[1] + (frameOfBox[1] + frameOfBox[3]) / 2);
            EXPECT_TRUE(WaitFor([&] {
                return named("InstallLoc").first["value"].AsInt() == 1 - value;
            })) << "the check box did not change";
            hand->Click(at[0] + frameOfBox[0] + 7, at[1] + (frameOfBox[1] + frameOfBox[3]) / 2);
            EXPECT_TRUE(
                WaitFor([&] { return named("InstallLoc").first["value"].AsInt() == value; }));
        }
    }

    // The notes: the scroll bar's arrow and the wheel scroll them.
    {
        auto [bar, box] = named("_VSB_");
        ASSERT_EQ(box.size(), 4u);
        ASSERT_GT(bar["range"][1].AsNumber(), 0) << "the notes do not scroll";
        hand->Click(at[0] + (box[0] + box[2]) / 2, at[1] + box[3] - 5);
        EXPECT_TRUE(WaitFor([&] { return named("_VSB_").first["value"].AsNumber() > 0; }))
            << "the arrow did not scroll";
        auto [notesView, notesBox] = named("NotesView");
        auto [x, y] = middle(notesBox);
        hand->Glide(x, y);
        hand->Wheel(3, false);
        EXPECT_TRUE(WaitFor([&] { return named("_VSB_").first["value"].AsNumber() == 0; }))
            << "the wheel did not scroll back up";
        hand->Wheel(3, true);
        EXPECT_TRUE(WaitFor([&] { return named("_VSB_").first["value"].AsNumber() > 0; }))
            << "the wheel did not scroll down";
    }

    // A web link: hovering shows the hover colour and the link cursor.
    auto [link, linkBox] = named("authorURL");
    ASSERT_EQ(linkBox.size(), 4u);
    std::string url = link["text"].AsString();
    double linkX = at[0] + linkBox[0] + 12, linkY = at[1] + (linkBox[1] + linkBox[3]) / 2;
    auto colourIn = [&](const std::vector<double>& box, rgb_color colour) {
        cairo_surface_t* shot = server->Grab();
        int count =
            CountColour(shot, int((at[0] + box[0]) * scale), int((at[1] + box[1]) * scale),
                        int((at[0] + box[2]) * scale), int((at[1] + box[3]) * scale), colour);
        cairo_surface_destroy(shot);
        return count;
    };
    // A structured binding is captured through a reference of its own.
    auto linkColour = [&, &box = linkBox](rgb_color colour) { return colourIn(box, colour); };
    const rgb_color idle{0, 0, 255, 255}, hover{0, 0, 120, 255};
    hand->Glide(linkX - 40, linkY + 30);
    EXPECT_TRUE(WaitFor([&] { return linkColour(idle) > 0 && linkColour(hover) == 0; }));
    hand->Glide(linkX, linkY);
    EXPECT_TRUE(WaitFor([&] { return program->Send("cursor")["cursor"].AsString() == "custom"; }))
        << "no link cursor over the link";
    EXPECT_TRUE(WaitFor([&] { return linkColour(hover) > 0 && linkColour(idle) == 0; }))
        << "no hover colour";
    Shot("link-hover");

    // Another window takes the activation while the pointer stays: the
    // link goes idle and the standard cursor comes back.
    ::Window mainWindow = server->Find("Vorn Package Manager");
    server->Xdo({"windowfocus", std::to_string(mainWindow)});
    EXPECT_TRUE(WaitFor([&] { return Active(main); }));
    EXPECT_TRUE(WaitFor([&] { return program->Send("cursor")["cursor"].AsString() == "default"; }))
        << "the link cursor stayed after the window lost activation";
    EXPECT_TRUE(WaitFor([&] { return linkColour(idle) > 0 && linkColour(hover) == 0; }));
    hand->Glide(linkX + 5, linkY);
    server->Xdo({"windowfocus", std::to_string(server->Find(title))});
    ASSERT_TRUE(WaitFor([&] { return Active(window); }));

    // Press and release launches the browser.
    hand->Click(linkX, linkY);
    EXPECT_TRUE(WaitFor([&] { return ReadHostFile(browserLog).find(url) != std::string::npos; }))
        << "the click did not open " << url;
    ASSERT_TRUE(Settled());

    // Press and move drags it.
    hand->Glide(linkX, linkY);
    hand->Press();
    hand->Glide(linkX + 30, linkY + 30);
    EXPECT_TRUE(WaitFor([&] { return !program->Send("drag")["drag"].IsNull(); }))
        << "the link did not start a drag";
    hand->Release();
    ASSERT_TRUE(Settled());

    // The secondary button opens the link's menu; its copy item, chosen by
    // a glide and a click, puts the address on the clipboard.
    hand->Glide(linkX, linkY);
    server->Xdo({"click", "3"});
    int popup = 0;
    ASSERT_TRUE(WaitFor([&] { return (popup = ShownWindow("URLView Popup")) != 0; }))
        << "no pop-up menu";
    Item copy = MenuItem(popup, "Copy this link to the clipboard");
    ASSERT_GE(copy.index, 0);
    hand->Glide(copy.x, copy.y);
    EXPECT_TRUE(
        WaitFor([&] { return MenuItem(popup, "Copy this link to the clipboard").highlighted; }));
    Shot("link-menu");
    server->Xdo({"click", "1"});
    EXPECT_TRUE(WaitFor([&] { return program->Send("clipboard")["clipboard"].AsString() == url; }))
        << "the copy item";
    EXPECT_TRUE(WaitFor([&] { return ShownWindow("URLView Popup") == 0; }));
    ASSERT_TRUE(Settled());

    // An e-mail link without a mail program: the warning, over which the
    // cursor is the standard one; its button closes it by a click.
    auto [mail, mailBox] = named("authorEmail");
    ASSERT_EQ(mailBox.size(), 4u);
    hand->Click(at[0] + mailBox[0] + 12, at[1] + (mailBox[1] + mailBox[3]) / 2);
    int alert = 0;
    ASSERT_TRUE(WaitFor([&] { return (alert = ShownWindow("E-mail Warning")) != 0; }))
        << "no warning";
    EXPECT_TRUE(WaitFor([&] { return program->Send("cursor")["cursor"].AsString() == "default"; }))
        << "the link cursor stayed over the alert";
    EXPECT_TRUE(WaitFor([&, &box = mailBox] {
        return colourIn(box, idle) > 0 && colourIn(box, rgb_color{255, 0, 0, 255}) == 0;
    })) << "the pressed link kept its colour under the alert";
    Shot("alert");
    auto [ok, okBox] = program->FindView(alert, [](const JsonValue& view) {
        return view["class"].AsString() == "BButton" && view["label"].AsString() == "Ok";
    });
    ASSERT_EQ(okBox.size(), 4u);
    ASSERT_TRUE(Placed(alert, "E-mail Warning"));
    std::vector<double> alertFrame = program->WindowFrame(alert);
    hand->Click(alertFrame[0] + (okBox[0] + okBox[2]) / 2,
                alertFrame[1] + (okBox[1] + okBox[3]) / 2);
    EXPECT_TRUE(WaitFor([&] { return ShownWindow("E-mail Warning") == 0; })) << "the Ok button";
    ASSERT_TRUE(Settled());

    // The Close button closes the window.
    auto [close, closeBox] = named("Close");
    ASSERT_EQ(closeBox.size(), 4u);
    auto [closeX, closeY] = middle(closeBox);
    hand->Click(closeX, closeY);
    EXPECT_TRUE(WaitFor([&] { return ShownWindow(title) == 0; })) << "the Close button";

    // A click on a column's header sorts the list by it.
    std::vector<double> header = program->ViewFrame(main, "_CLV_header_");
    ASSERT_EQ(header.size(), 4u);
    JsonValue sort = program->Send("list " + std::to_string(main))["sort"];
    EXPECT_TRUE(sort["column"].IsNull());
    hand->Click(frame[0] + header[0] + 80, frame[1] + (header[1] + header[3]) / 2);
    EXPECT_TRUE(WaitFor([&] {
        return program->Send("list " + std::to_string(main))["sort"]["column"].AsInt() == 2;
    })) << "the header click did not sort by Name";
}

INSTANTIATE_TEST_SUITE_P(Desktops, RealPointer,
                         ::testing::Values(Setup{false, 1}, Setup{false, 2}, Setup{true, 1},
                                           Setup{true, 2}),
                         SetupName);

} // namespace

#endif
