// The program on a private X server, by the real keyboard and pointer:
// type-ahead in a large package tree, New Terminal opening over the main
// window on the volume's home, and a help page in the text browser when
// the desktop has no handler for HTML.
#include "XServer.h"

#include <fstream>

#include "Fixture.h"
#include "TestDesktop.h"

#if defined(VORN_HAVE_SDL2) && defined(VORN_HAVE_X11)

namespace {

using namespace vorn::test;
using display::JsonValue;

// A pronounceable name for every index below 1,000.
std::string Word(int index)
{
    static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "ru",
                                             "sa", "ti", "vo", "ze", "pu"};
    std::string word;
    for (int digit : {index / 100, index / 10 % 10, index % 10})
        word += kSyllables[digit];
    word[0] = char(word[0] - 'a' + 'A');
    return word;
}

// A checked-out tree of 10 categories, 100 sub-categories, 1,000
// applications and 2,000 versions, without the first start's set-up.
void LargeTree(const TestVolume& volume)
{
    ASSERT_TRUE(vorn::test::InstallVolume(volume));
    vorn::test::AddCheckout(volume);
    for (int app = 0; app < 1000; app++) {
        std::string category = "category-" + std::to_string(app / 100);
        std::string sub = "sub-" + std::to_string(app / 10);
        for (const char* version : {"1.0", "1.1"})
            vorn::test::AddVersion(volume, category, sub, Word(app) + "-dir", version,
                                   "PARSER_VERSION = 1.0\nPACKAGE_DISPLAY_NAME = " + Word(app) +
                                       "\n");
    }
}

// Waits for a shown X window of that title; the window, or 0.
::Window ShownWindow(const XServer& server, const std::string& title)
{
    ::Window window = 0;
    WaitFor(
        [&] {
            window = server.Find(title);
            return window != 0 && server.Viewable(window);
        },
        20000);
    return window != 0 && server.Viewable(window) ? window : 0;
}

// The main window shown on the X screen; its remote id, 0 on failure.
int MainWindow(const XServer& server, Program& program)
{
    int id = program.WaitForWindow("Vorn Package Manager");
    if (id <= 0)
        return 0;
    return ShownWindow(server, "Vorn Package Manager") && program.Idle() ? id : 0;
}

TEST(RealScreenFind, TypingTheFirstLettersFindsAPackageInALargeTree)
{
    REQUIRE_REAL_SCREEN(server);
    TestVolume volume;
    LargeTree(volume);
    Program program(OnScreen(server, std::string(VORN_BINARY_DIR) + "/VornManager",
                             {"VORN_BOOT_VOLUME=" + volume.Root()}));
    int main = MainWindow(server, program);
    ASSERT_GT(main, 0) << "no main window";
    std::vector<double> frame = program.WindowFrame(main);
    std::vector<double> list = program.ViewFrame(main, "Package List");
    ASSERT_EQ(frame.size(), 4u);
    ASSERT_EQ(list.size(), 4u);

    // A click on the first row, then the first letters of an application
    // deep in the tree, typed as a person types them.
    int x = int(frame[0] + list[0] + 120), y = int(frame[1] + list[1] + 10);
    server.Xdo({"mousemove", std::to_string(x - 30), std::to_string(y + 40), "mousemove",
                std::to_string(x - 10), std::to_string(y + 15), "mousemove", std::to_string(x),
                std::to_string(y), "click", "1"});
    ASSERT_TRUE(WaitFor([&] {
        return program.Send("list " + std::to_string(main))["selection"].AsInt() == 0;
    })) << "the click did not select the first row";
    std::string target = Word(873); // "Zevone", alone of its name
    server.Xdo({"type", "--delay", "120", target});
    JsonValue selected;
    ASSERT_TRUE(WaitFor([&] {
        JsonValue answer = program.Send("list " + std::to_string(main));
        int64 index = answer["selection"].AsInt();
        if (index < 0 || size_t(index) >= answer["rows"].Size())
            return false;
        selected = answer["rows"][size_t(index)];
        return selected["cells"][2].AsString() == target;
    })) << "typing did not find "
        << target;
    EXPECT_TRUE(selected["shown"].AsBool());
    EXPECT_EQ(selected["level"].AsInt(), 2);
    ASSERT_TRUE(program.Idle());
    std::string path = ShotPath("type-ahead");
    cairo_surface_t* shot = server.Grab(path);
    printf("real screen, type-ahead: %s\n", path.c_str());
    // The selected row is drawn in sight: some row of the list has the
    // selection's tint.
    rgb_color plain = PixelAt(shot, int(frame[0] + list[0] + 300), int(frame[1] + list[1] + 5));
    bool tinted = false;
    for (int row = 0; 20 * row + 10 < int(list[3] - list[1]) && !tinted; row++) {
        rgb_color pixel =
            PixelAt(shot, int(frame[0] + list[0] + 300), int(frame[1] + list[1] + 20 * row + 10));
        tinted = !Same(pixel, plain) && pixel.red == pixel.green && pixel.red < plain.red;
    }
    cairo_surface_destroy(shot);
    EXPECT_TRUE(tinted) << "no selected row in sight; see " << path;
}

TEST(RealScreenFind, NewTerminalAndAHelpPageOpenOverTheMainWindow)
{
    REQUIRE_REAL_SCREEN(server);
    if (FindProgram("xterm").empty() || FindProgram("w3m").empty())
        GTEST_SKIP() << "xterm or w3m is not installed (tools/deps installs them)";
    TestVolume volume;
    ASSERT_TRUE(vorn::test::InstallVolume(volume));
    vorn::test::AddCheckout(volume);
    // A desktop whose settings name no handler for HTML, and a shell that
    // notes where it runs and waits for Enter.
    vorn::test::TestDesktop desktop;
    std::string shell = volume.Root() + "/test-shell";
    std::ofstream(shell) << "#!/bin/sh\n{ pwd; echo \"$BOOT\"; } > '" << volume.Root()
                         << "/shell-env'\nread answer\n";
    chmod(shell.c_str(), 0755);
    desktop.SetVariable("SHELL", shell);
    Program program(OnScreen(server, std::string(VORN_BINARY_DIR) + "/VornManager",
                             {"VORN_BOOT_VOLUME=" + volume.Root()}));
    int main = MainWindow(server, program);
    ASSERT_GT(main, 0) << "no main window";
    std::vector<double> frame = program.WindowFrame(main);
    ASSERT_EQ(frame.size(), 4u);
    auto over = [&](::Window window) {
        std::vector<int> at = server.Geometry(window);
        return at[0] >= int(frame[0]) && at[0] < int(frame[2]) && at[1] >= int(frame[1]) &&
               at[1] < int(frame[3]);
    };
    std::string middle[] = {std::to_string(int(frame[0] + 300)),
                            std::to_string(int(frame[1] + 300))};

    // New Terminal (Command-N): a shell on the volume's home, over the
    // main window.
    server.Xdo({"mousemove", middle[0], middle[1], "key", "ctrl+n"});
    ::Window terminal = ShownWindow(server, "Vorn Manager: Sub-Shell");
    ASSERT_NE(terminal, 0u) << "no Terminal window";
    EXPECT_TRUE(over(terminal)) << "the Terminal opened outside the main window";
    ASSERT_TRUE(WaitFor([&] { return !ReadHostFile(volume.Root() + "/shell-env").empty(); }));
    EXPECT_EQ(ReadHostFile(volume.Root() + "/shell-env"),
              volume.Root() + "/home\n" + volume.Root() + "\n");
    server.Xdo({"windowfocus", std::to_string(terminal), "key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return server.Find("Vorn Manager: Sub-Shell") == 0; }, 20000));

    // The help page (Command-H) in the text browser, also over the main
    // window; the main window waits until it is closed.
    // The keyboard went with the closed window: a click on the status line
    // brings it back.
    server.Xdo({"mousemove", middle[0], std::to_string(int(frame[1] + 30)), "click", "1", "key",
                "ctrl+h"});
    ::Window browser = ShownWindow(server, "NetPositive: help.html");
    ASSERT_NE(browser, 0u) << "no browser window";
    EXPECT_TRUE(over(browser)) << "the browser opened outside the main window";
    // w3m has drawn the page once its first line is there: wait a little.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::string path = ShotPath("help-text-browser");
    cairo_surface_destroy(server.Grab(path));
    printf("real screen, help page in the text browser: %s\n", path.c_str());
    server.Xdo({"windowfocus", std::to_string(browser), "key", "Q"});
    ASSERT_TRUE(WaitFor([&] { return server.Find("NetPositive: help.html") == 0; }, 20000));
    ASSERT_TRUE(program.Idle());
    std::string log = program.Log();
    EXPECT_NE(log.find("/boot/beos/Errata/system/Vorn/Manager/help.html\"\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("cannot show"), std::string::npos) << log;
}

} // namespace

#endif
