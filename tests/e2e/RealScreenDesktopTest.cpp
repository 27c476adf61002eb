// The program's links against real programs of a desktop: Thunar as the
// file manager, Mousepad as the text editor and Dillo as the web browser,
// on a private X server with a session bus of the test's own, moved by a
// real pointer. Skipped where one of them is not installed (tools/deps
// installs them).
#include "Fixture.h"
#include "XServer.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <fs_attr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <TypeConstants.h>
#include <URLView.h>

#if defined(VORN_HAVE_SDL2) && defined(VORN_HAVE_X11)

namespace {

using namespace vorn::test;
using display::JsonValue;

// The links window: a web link with an attribute of its own, a person link
// and a link to a file on the boot volume, as the package window has them.
class LinksWindow : public BWindow
{
public:
    LinksWindow() : BWindow(BRect(650, 450, 949, 569), "Links", B_TITLED_WINDOW, B_NOT_RESIZABLE)
    {
        BView* panel = new BView(Bounds(), "Panel", B_FOLLOW_ALL, B_WILL_DRAW);
        panel->SetViewColor(216, 216, 216);
        AddChild(panel);
        auto* web =
            new URLView(BRect(10, 10, 289, 29), "Web", "Vorn Download", "http://example.com/get");
        web->AddAttribute("META:keyw", "vorn demo");
        panel->AddChild(web);
        panel->AddChild(new URLView(BRect(10, 45, 289, 64), "Person", "Some One",
                                    "mailto:someone@example.com"));
        panel->AddChild(new URLView(BRect(10, 80, 289, 99), "File", kFileLink, kFileLink));
    }

    bool QuitRequested() override
    {
        be_app->PostMessage(B_QUIT_REQUESTED);
        return true;
    }

    static constexpr const char* kFileLink = "file:///boot/var/mirror/page.html";
};

TEST(RealScreenLinks, RunWhenAskedTo)
{
    if (!getenv("VORN_LINKS_WINDOW"))
        GTEST_SKIP() << "the links window of the desktop tests runs in their child process";
    BApplication app("application/x-vnd.vorn-links");
    (new LinksWindow)->Show();
    app.Run();
}

// A desktop of the test's own: a home, XDG folders and a session bus, the
// web browser's entry as the default for web pages, a mail program that
// notes the addresses it is given (Mail()), and the programs started on
// it, all ended with it.
class Desktop
{
public:
    explicit Desktop(const XServer& server) : server(server)
    {
        char pattern[] = "/tmp/vorn-realdesktop-XXXXXX";
        const char* made = mkdtemp(pattern);
        root = made ? made : "";
        if (root.empty())
            return;
        for (const char* dir : {"/home", "/config", "/data", "/data/applications", "/cache", "/run",
                                "/home/.dillo", "/home/.dillo/none", "/home/.dillo/dpi",
                                "/home/.dillo/dpi/file", "/home/.dillo/dpi/mailto"})
            mkdir((root + dir).c_str(), 0700);
        std::ofstream(root + "/config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/http=dillo.desktop\n"
               "x-scheme-handler/file=dillo.desktop\ntext/html=dillo.desktop\n"
               "x-scheme-handler/mailto=test-mail.desktop\n";
        Script("/test-mail", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + Mail() + "'\n");
        std::ofstream(root + "/data/applications/test-mail.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=" << root
            << "/test-mail %u\nMimeType=x-scheme-handler/mailto;\n";
        // The browser (Dillo) reads local files and hands an address of
        // another scheme on through plugins, to which its plugin daemon
        // gives a port each, from fifty that every user of the machine
        // shares: this desktop's daemon knows only the two its pages need,
        // so that the desktops of tests side by side all find ports. The
        // browser hands no address to the desktop by itself; the mailto:
        // plugin passes it to xdg-open, as other browsers do, and answers
        // with a page that says so.
        std::string plugins;
        std::istringstream system(ReadHostFile("/etc/dillo/dpidrc"));
        for (std::string line; std::getline(system, line);) {
            if (line.rfind("dpi_dir=", 0) == 0)
                plugins = line.substr(strlen("dpi_dir="));
        }
        EXPECT_EQ(symlink((plugins + "/file/file.dpi").c_str(),
                          (root + "/home/.dillo/dpi/file/file.dpi").c_str()),
                  0);
        std::ofstream(root + "/home/.dillo/dpidrc")
            << "dpi_dir=" << root << "/home/.dillo/none\nproto.file=file/file.dpi\n"
            << "proto.mailto=mailto/mailto.filter.dpi\n";
        Script("/home/.dillo/dpi/mailto/mailto.filter.dpi",
               "#!/usr/bin/perl\n"
               "# The browser's key, then its request: tags that end in '>.\n"
               "$/ = \"'>\";\n"
               "my $key = <STDIN>;\n"
               "my ($url) = <STDIN> =~ /url='([^']*)'/;\n"
               "system('xdg-open', $url);\n"
               "$| = 1;\n"
               "print \"<cmd='start_send_page' url='$url' '>Content-Type: text/plain\\n\\n\",\n"
               "      \"$url: handed to the desktop's mail program\\n\";\n");
        busOutput = root + "/bus";
        std::string program = FindProgram("dbus-daemon");
        busPid = Spawn({program, "--session", "--nofork", "--nopidfile", "--print-address=1"},
                       {"PATH=/usr/bin:/bin", "HOME=" + root + "/home"}, busOutput);
        WaitFor([&] { return ReadHostFile(busOutput).find('\n') != std::string::npos; });
        std::string line = ReadHostFile(busOutput);
        bus = line.substr(0, line.find('\n'));
    }

    ~Desktop()
    {
        for (auto at = programs.rbegin(); at != programs.rend(); ++at)
            Stop(*at);
        EndTheRest();
        Stop(busPid);
        if (!root.empty()) {
            std::string command = "rm -rf '" + root + "'";
            EXPECT_EQ(system(command.c_str()), 0);
        }
    }

    bool Ok() const { return !bus.empty(); }

    // The environment of a program on this desktop.
    std::vector<std::string> Environment() const
    {
        return {"DISPLAY=" + server.Name(),
                "DBUS_SESSION_BUS_ADDRESS=" + bus,
                "HOME=" + root + "/home",
                "XDG_CONFIG_HOME=" + root + "/config",
                "XDG_DATA_HOME=" + root + "/data",
                "XDG_CACHE_HOME=" + root + "/cache",
                "XDG_RUNTIME_DIR=" + root + "/run",
                "XDG_DATA_DIRS=/usr/local/share:/usr/share",
                "XDG_CONFIG_DIRS=/etc/xdg",
                "PATH=/usr/local/bin:/usr/bin:/bin",
                "LANG=C.UTF-8",
                "NO_AT_BRIDGE=1",
                "GSETTINGS_BACKEND=memory"};
    }

    // Starts one of the desktop's programs; its output goes to a file of
    // the desktop's.
    void Start(const std::vector<std::string>& argv)
    {
        std::vector<std::string> command = argv;
        command[0] = FindProgram(argv[0].c_str());
        std::string output = root + "/" + argv[0] + ".out";
        programs.push_back(Spawn(command, Environment(), output));
    }

    // The shown top-level window whose title holds text, or 0.
    ::Window WindowTitled(const std::string& text) const
    {
        std::vector<::Window> found = WindowsTitled(text);
        return found.empty() ? 0 : found.front();
    }

    // Every shown top-level window whose title holds text.
    std::vector<::Window> WindowsTitled(const std::string& text) const
    {
        std::vector<::Window> found;
        TitledBelow(DefaultRootWindow(server.x), text, 3, found);
        return found;
    }

    const std::string& Root() const { return root; }
    // The mail program's notes: each address it was given, one a line.
    std::string Mail() const { return root + "/mail.log"; }

private:
    void Script(const std::string& path, const std::string& text) const
    {
        std::ofstream(root + path) << text;
        chmod((root + path).c_str(), 0755);
    }

    // The shown windows whose titles hold text, among the children of
    // parent and below them to depth levels, into found: a window manager
    // puts a frame of its own between a top-level window and the root.
    void TitledBelow(::Window parent, const std::string& text, int depth,
                     std::vector<::Window>& found) const
    {
        ::Window root, above, *children = nullptr;
        unsigned count = 0;
        if (depth == 0 || !XQueryTree(server.x, parent, &root, &above, &children, &count))
            return;
        for (unsigned i = 0; i < count; i++) {
            char* name = nullptr;
            bool titled = false;
            if (XFetchName(server.x, children[i], &name) && name) {
                titled = strstr(name, text.c_str()) && server.Viewable(children[i]);
                XFree(name);
            }
            if (titled)
                found.push_back(children[i]);
            else
                TitledBelow(children[i], text, depth - 1, found);
        }
        if (children)
            XFree(children);
    }

    // The desktop's programs start others of their own that outlive them
    // (the browser its file daemon, the program the browser): every
    // process left with this desktop's home is ended.
    void EndTheRest() const
    {
        if (root.empty())
            return;
        const std::string home = std::string(1, '\0') + "HOME=" + root + "/home" + '\0';
        auto left = [&] {
            std::vector<pid_t> found;
            DIR* processes = opendir("/proc");
            while (dirent* entry = processes ? readdir(processes) : nullptr) {
                pid_t pid = pid_t(atoi(entry->d_name));
                if (pid <= 0 || pid == getpid() || pid == busPid)
                    continue;
                // The entries, each ended by a zero byte.
                std::string environment =
                    '\0' + ReadHostFile("/proc/" + std::string(entry->d_name) + "/environ");
                if (environment.find(home) != std::string::npos)
                    found.push_back(pid);
            }
            if (processes)
                closedir(processes);
            return found;
        };
        for (pid_t pid : left())
            kill(pid, SIGTERM);
        if (!WaitFor([&] { return left().empty(); }, 3000)) {
            for (pid_t pid : left())
                kill(pid, SIGKILL);
        }
    }

    const XServer& server;
    std::string root;
    std::string busOutput;
    std::string bus;
    pid_t busPid = -1;
    std::vector<pid_t> programs;
};

#define REQUIRE_DESKTOP(programs)                                                                  \
    for (const char* needed : programs) {                                                          \
        if (FindProgram(needed).empty())                                                           \
            GTEST_SKIP() << needed << " is not installed (tools/deps installs it)";                \
    }

// The links window on the desktop; where its links are on the screen.
class Links
{
public:
    Links(const XServer& server, const Desktop& desktop, const std::string& volume)
        : program(OnScreen(server, std::string(VORN_BINARY_DIR) + "/e2e_tests",
                           Environment(desktop, volume))),
          server(server)
    {
        id = program.WaitForWindow("Links");
    }

    // Empty once the window is up, else what is missing.
    std::string Up()
    {
        if (id <= 0)
            return program.Running() ? "no window Links" : "the program ended";
        // A window shown is not yet a window drawn: the screen may still be
        // putting it up on a loaded machine (seen: six seconds under the
        // thread sanitizer).
        if (!WaitFor([&] { return program.Idle(); }, 30000))
            return "the program is busy";
        if (!WaitFor([&] { return (window = server.Find("Links")) && server.Viewable(window); }))
            return "the window is not on the X screen";
        return std::string();
    }

    // The window is given the keyboard, as a click on it does under a
    // window manager (another program may have taken it at a drop).
    bool Activate()
    {
        server.Xdo({"windowfocus", "--sync", std::to_string(window)});
        return WaitFor([&] { return Active(); });
    }

    bool Active()
    {
        JsonValue windows = program.Send("windows")["windows"];
        for (size_t i = 0; i < windows.Size(); i++) {
            if (windows[i]["id"].AsInt() == id)
                return windows[i]["active"].AsBool();
        }
        return false;
    }

    ::Window FocusedWindow() const
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(server.x, &focus, &revert);
        return focus;
    }

    // The middle of the first letters of a link's label, where a person
    // sees it: the window's place on the X screen, which a window manager
    // may have chosen, and the link's place in the window. The program
    // hears where a window manager put its window a moment after the X
    // server shows it there (a tenth of a second under the thread
    // sanitizer); a press before then reaches the link all the same, since
    // the X server gives the pointer in the window's own coordinates.
    std::pair<int, int> At(const std::string& name)
    {
        std::vector<double> link = program.ViewFrame(id, name);
        EXPECT_EQ(link.size(), 4u) << "no link " << name;
        if (link.size() != 4)
            return {0, 0};
        std::vector<int> shown = server.Geometry(window);
        return {int(shown[0] + link[0] + 20), int(shown[1] + (link[1] + link[3]) / 2)};
    }

    // Presses the link, glides to (x, y) in steps and lets go there.
    void Drag(const std::string& name, int x, int y)
    {
        ASSERT_TRUE(Activate()) << "the links window is not active";
        auto [fromX, fromY] = At(name);
        server.Xdo({"mousemove", std::to_string(fromX), std::to_string(fromY), "mousedown", "1"});
        constexpr int kSteps = 12;
        for (int step = 1; step <= kSteps; step++) {
            server.Xdo({"mousemove", std::to_string(fromX + (x - fromX) * step / kSteps),
                        std::to_string(fromY + (y - fromY) * step / kSteps), "sleep", "0.05"});
        }
        // The program hears the glide when it reads the X server's events,
        // which may be after xdotool has returned.
        EXPECT_TRUE(WaitFor([&] { return !program.Send("drag")["drag"].IsNull(); }))
            << "the link " << name << " was not dragged; the links window is "
            << (Active() ? "active" : "inactive") << ", the X focus on 0x" << std::hex
            << FocusedWindow() << std::dec << " (the links window 0x" << std::hex << window
            << std::dec << ")";
        server.Xdo({"mousemove", std::to_string(x + 2), std::to_string(y + 2), "sleep", "0.3",
                    "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.3", "mouseup",
                    "1"});
    }

    // The drag is over once the program says so; none failed.
    void ExpectDragsEnded()
    {
        EXPECT_TRUE(WaitFor([&] { return program.Send("drag")["drag"].IsNull(); }))
            << "the drag did not end";
        EXPECT_EQ(program.Errors().find("the drag failed"), std::string::npos) << program.Errors();
    }

    Program program;
    int id = -1;

private:
    const XServer& server;
    ::Window window = 0;

    static std::vector<std::string> Environment(const Desktop& desktop, const std::string& volume)
    {
        std::vector<std::string> environment = desktop.Environment();
        environment.push_back("VORN_LINKS_WINDOW=1");
        environment.push_back("GTEST_FILTER=RealScreenLinks.*");
        environment.push_back("VORN_BOOT_VOLUME=" + volume);
        return environment;
    }
};

std::string Attribute(const std::string& path, const char* name)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    char value[1024] = {};
    ssize_t size = fs_read_attr(fd, name, B_STRING_TYPE, 0, value, sizeof value - 1);
    close(fd);
    return size > 0 ? std::string(value) : std::string();
}

// The X screen to a file, for a person to look at.
void Photograph(const XServer& server, const char* name, const char* what)
{
    std::string path = ShotPath(name);
    cairo_surface_destroy(server.Grab(path));
    printf("real screen, %s: %s\n", what, path.c_str());
}

const char* const kFileManager[] = {"thunar", "dillo", "gio", "xdg-open", "perl", "dbus-daemon"};

// Links dropped into a Thunar folder, on a bare X screen and on one whose
// windows openbox frames and places, then opened as the desktop opens a
// file.
class RealScreenDesktopDrops : public ::testing::TestWithParam<bool>
{
};

TEST_P(RealScreenDesktopDrops, LinksDroppedIntoThunarBecomeTheirFiles)
{
    REQUIRE_REAL_SCREEN(server);
    REQUIRE_DESKTOP(kFileManager);
    std::unique_ptr<WindowManager> manager;
    if (GetParam()) {
        if (FindProgram("openbox").empty())
            GTEST_SKIP() << "openbox is not installed (tools/deps installs it)";
        manager = std::make_unique<WindowManager>(server);
        ASSERT_TRUE(manager->Ok()) << "openbox did not take the screen";
    }
    Desktop desktop(server);
    ASSERT_TRUE(desktop.Ok()) << "no session bus";
    TestVolume volume;
    std::string folder = desktop.Root() + "/Drops";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    desktop.Start({"thunar", folder});
    ::Window thunar = 0;
    ASSERT_TRUE(
        WaitFor([&] { return (thunar = desktop.WindowTitled("Drops - Thunar")) != 0; }, 30000))
        << "Thunar did not show the folder";
    Links links(server, desktop, volume.Root());
    ASSERT_EQ(links.Up(), "") << "the links window did not come up";
    std::vector<int> view = server.Geometry(thunar);

    struct Case
    {
        const char* link;
        const char* file;
        std::vector<std::pair<const char*, const char*>> attributes;
        // What the file opens: a page of the browser's with that title, or
        // a mail to that address in the desktop's mail program.
        const char* page;
        const char* mail;
    } cases[] = {
        {"Web",
         "Vorn Download Bookmark",
         {{"META:url", "http://example.com/get"},
          {"META:title", "Vorn Download"},
          {"META:keyw", "vorn demo"}},
         "http://example.com/get",
         nullptr},
        // A second bookmark into the same folder takes the next free name.
        {"Web",
         "Vorn Download Bookmark 2",
         {{"META:url", "http://example.com/get"},
          {"META:title", "Vorn Download"},
          {"META:keyw", "vorn demo"}},
         "http://example.com/get",
         nullptr},
        {"Person",
         "Some One",
         {{"META:name", "Some One"}, {"META:email", "someone@example.com"}},
         nullptr,
         "mailto:someone@example.com"},
    };
    for (const Case& c : cases) {
        links.Drag(c.link, view[0] + view[2] / 2, view[1] + view[3] * 2 / 3);
        std::string file = folder + "/" + c.file;
        for (auto& [name, value] : c.attributes) {
            EXPECT_TRUE(WaitFor([&, name = name] { return !Attribute(file, name).empty(); }))
                << file << ": no " << name;
            EXPECT_EQ(Attribute(file, name), value) << file << ": " << name;
        }
        links.ExpectDragsEnded();
    }
    // Thunar shows the files.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Photograph(server, "thunar-bookmark", "the files in Thunar");

    // The desktop opens a file by its content: each is a web page, which
    // the desktop's browser shows. A bookmark's is titled with its link;
    // a person's leads on to a mail to them at once, which the browser
    // hands to the desktop's mail program.
    for (const Case& c : cases) {
        std::string file = folder + "/" + c.file;
        std::string said;
        EXPECT_EQ(RunProgram({FindProgram("gio"), "info", "-a", "standard::content-type", file},
                             &said, 30),
                  0);
        EXPECT_NE(said.find("standard::content-type: text/html"), std::string::npos)
            << c.file << ": " << said;
        size_t pages = c.page ? desktop.WindowsTitled(c.page).size() : 0;
        desktop.Start({"xdg-open", file});
        if (c.page) {
            EXPECT_TRUE(
                WaitFor([&] { return desktop.WindowsTitled(c.page).size() > pages; }, 30000))
                << c.file << ": the browser shows no new page titled " << c.page;
        } else {
            EXPECT_TRUE(WaitFor([&] { return !ReadHostFile(desktop.Mail()).empty(); }, 30000))
                << c.file << ": no mail program was started";
            EXPECT_EQ(ReadHostFile(desktop.Mail()), std::string(c.mail) + "\n") << c.file;
        }
    }
    Photograph(server, "thunar-bookmark-opened", "the pages the dropped links open");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, RealScreenDesktopDrops, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Openbox" : "NoWindowManager");
                         });

const char* const kTextEditor[] = {"mousepad", "dbus-daemon"};

TEST(RealScreenDesktop, LinksDroppedAndPastedIntoTextAreTheirAddresses)
{
    REQUIRE_REAL_SCREEN(server);
    REQUIRE_DESKTOP(kTextEditor);
    Desktop desktop(server);
    ASSERT_TRUE(desktop.Ok()) << "no session bus";
    TestVolume volume;
    std::string notes = desktop.Root() + "/notes.txt";
    std::ofstream(notes) << "";
    desktop.Start({"mousepad", notes});
    ::Window editor = 0;
    ASSERT_TRUE(WaitFor(
        [&] { return (editor = desktop.WindowTitled("notes.txt - Mousepad")) != 0; }, 30000))
        << "Mousepad did not show the file";
    Links links(server, desktop, volume.Root());
    ASSERT_EQ(links.Up(), "") << "the links window did not come up";
    std::vector<int> view = server.Geometry(editor);
    links.Drag("Web", view[0] + view[2] / 2, view[1] + view[3] / 2);
    links.ExpectDragsEnded();

    links.Drag("File", view[0] + view[2] / 2, view[1] + view[3] * 3 / 4);
    links.ExpectDragsEnded();

    // Copy from the link's menu (the right button), paste on a line of its
    // own.
    ASSERT_TRUE(links.Activate());
    auto [x, y] = links.At("File");
    server.Xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "3"});
    int menu = links.program.WaitForWindow("URLView Popup");
    ASSERT_GT(menu, 0) << "the link's menu did not open";
    // The window that asked for the menu waits for the choice: the menu
    // is up once the X screen shows it.
    std::vector<double> items = links.program.WindowFrame(menu);
    ASSERT_EQ(items.size(), 4u);
    ASSERT_TRUE(WaitFor([&] { return desktop.WindowTitled("URLView Popup") != 0; }));
    server.Xdo({"mousemove", std::to_string(int(items[0] + 40)),
                std::to_string(int(items[1] + (items[3] - items[1]) * 3 / 4)), "click", "1"});
    std::string volumeFile = "file://" + volume.Root() + "/var/mirror/page.html";
    EXPECT_TRUE(WaitFor([&] {
        return links.program.Send("clipboard")["clipboard"].AsString() == volumeFile;
    })) << links.program.Send("clipboard")["clipboard"].AsString();
    // The closed menu gives the keyboard back to the links window: the keys
    // for the editor come once that is done, or they would go there.
    ASSERT_TRUE(WaitFor([&] {
        return links.program.WindowId("URLView Popup") < 0 && links.program.Idle();
    })) << "the link's menu stayed";
    server.Xdo({"mousemove", std::to_string(view[0] + view[2] / 2),
                std::to_string(view[1] + view[3] / 2), "click", "1", "windowfocus", "--sync",
                std::to_string(editor), "key", "ctrl+End", "key", "Return", "key", "ctrl+v"});
    auto count = [](const std::string& text, const std::string& part) {
        size_t found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            found++;
        return found;
    };
    // The editor asks the program for the clipboard and pastes when the
    // answer comes, which may be after keys typed later: it saves again
    // until the file has what it pasted.
    EXPECT_TRUE(WaitFor([&] {
        server.Xdo(
            {"windowfocus", "--sync", std::to_string(editor), "key", "ctrl+s", "sleep", "0.2"});
        return count(ReadHostFile(notes), volumeFile) == 2;
    })) << ReadHostFile(notes);
    EXPECT_EQ(count(ReadHostFile(notes), "http://example.com/get"), 1u) << ReadHostFile(notes);
    EXPECT_EQ(count(ReadHostFile(notes), "/boot/"), 0u) << ReadHostFile(notes);
    Photograph(server, "mousepad-text", "the addresses in Mousepad");

    // Into a text entry: the search bar's, at the foot of the window. What
    // it holds then comes back by Copy.
    server.Xdo({"windowfocus", "--sync", std::to_string(editor), "key", "ctrl+f"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    links.Drag("Web", view[0] + 100, view[1] + view[3] - 24);
    links.ExpectDragsEnded();
    Photograph(server, "mousepad-search", "the address in the search entry");
    server.Xdo({"windowfocus", "--sync", std::to_string(editor), "key", "ctrl+a", "key", "ctrl+c"});
    EXPECT_TRUE(WaitFor([&] {
        return links.program.Send("clipboard")["clipboard"].AsString() == "http://example.com/get";
    })) << links.program.Send("clipboard")["clipboard"].AsString();
}
const char* const kBrowser[] = {"dillo", "xdg-mime", "dbus-daemon"};

TEST(RealScreenDesktop, AFileLinkOpensInTheBrowserOnTheVolume)
{
    REQUIRE_REAL_SCREEN(server);
    REQUIRE_DESKTOP(kBrowser);
    Desktop desktop(server);
    ASSERT_TRUE(desktop.Ok()) << "no session bus";
    TestVolume volume;
    volume.WriteFile("/boot/var/mirror/page.html",
                     "<html><head><title>Vorn Mirror Page</title></head>\n"
                     "<body><p>The mirror's page, on the boot volume.</p></body></html>\n");
    Links links(server, desktop, volume.Root());
    ASSERT_EQ(links.Up(), "") << "the links window did not come up";
    ASSERT_TRUE(links.Activate());
    auto [x, y] = links.At("File");
    server.Xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    ::Window browser = 0;
    ASSERT_TRUE(
        WaitFor([&] { return (browser = desktop.WindowTitled("Vorn Mirror Page")) != 0; }, 30000))
        << "the browser did not show the page of the volume";
    // The link itself keeps the program's /boot form.
    EXPECT_EQ(links.program.View(links.id, "File")["text"].AsString(), LinksWindow::kFileLink);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Photograph(server, "dillo-file-link", "the file link in the browser");
}

// CVS Get on a volume laid out by tools/install-volume, which names no CVS
// server yet, chosen from the System menu by the pointer: the volume's
// Terminal opens a real xterm that says so in one line, and the list and
// the menu stay as they were. xterm logs what it shows (its logging
// resources) for the test to read.
TEST(RealScreenDesktop, CVSGetOnAFreshVolumeSaysNoServerIsNamed)
{
    REQUIRE_REAL_SCREEN(server);
    if (FindProgram("xterm").empty())
        GTEST_SKIP() << "xterm is not installed (tools/deps installs it)";
    TestVolume scratch;
    std::string volume = scratch.Root() + "/fresh";
    std::string made;
    ASSERT_EQ(
        RunProgram({std::string(VORN_SOURCE_DIR) + "/tools/install-volume", volume}, &made, 60), 0)
        << made;
    std::string shown = scratch.Root() + "/terminal.log";
    std::string resources = scratch.Root() + "/resources";
    std::ofstream(resources) << "XTerm*logging: true\nXTerm*logFile: " << shown << "\n";
    Program program(OnScreen(server, std::string(VORN_BINARY_DIR) + "/VornManager",
                             {"VORN_BOOT_VOLUME=" + volume, "XENVIRONMENT=" + resources}));
    const std::string mainTitle = "Vorn Package Manager";
    int main = program.WaitForWindow(mainTitle);
    ASSERT_GT(main, 0) << "no main window";
    ASSERT_TRUE(server.Placed(program, main, mainTitle)) << "the main window is not on the screen";
    ASSERT_TRUE(WaitFor([&] { return program.Idle(); }));
    std::vector<double> frame = program.WindowFrame(main);
    ASSERT_EQ(frame.size(), 4u);
    JsonValue menusBefore = program.Send("menus " + std::to_string(main))["menus"];
    auto enabled = [](const JsonValue& menus, const std::string& label) {
        for (size_t m = 0; m < menus.Size(); m++) {
            for (size_t i = 0; i < menus[m]["items"].Size(); i++) {
                if (menus[m]["items"][i]["label"].AsString() == label)
                    return menus[m]["items"][i]["enabled"].AsBool();
            }
        }
        ADD_FAILURE() << "no menu item " << label;
        return false;
    };
    ASSERT_TRUE(enabled(menusBefore, "CVS Get")) << "a fresh volume has no checkout to update";
    ASSERT_FALSE(enabled(menusBefore, "CVS Update"));

    // Press on the title System, glide down onto CVS Get, click it.
    Hand hand(server, 1);
    std::vector<double> bar = program.ViewFrame(main, "ManagerMenuBar");
    ASSERT_EQ(bar.size(), 4u);
    double titleX = 0, titleY = 0;
    JsonValue titles = program.View(main, "ManagerMenuBar")["items"];
    for (size_t i = 0; i < titles.Size(); i++) {
        const JsonValue& box = titles[i]["frame"];
        if (titles[i]["label"].AsString() == "System") {
            titleX = frame[0] + bar[0] + (box[0].AsNumber() + box[2].AsNumber()) / 2;
            titleY = frame[1] + bar[1] + (box[1].AsNumber() + box[3].AsNumber()) / 2;
        }
    }
    ASSERT_GT(titleX, 0) << "no title System in the bar";
    hand.Glide(frame[0] + 300, frame[1] + 300);
    hand.Click(titleX, titleY);
    int menu = 0;
    ASSERT_TRUE(WaitFor([&] { return (menu = program.WaitForWindow("System")) > 0; }))
        << "the System menu did not open";
    // The glide onto the item starts once the menu is on the X screen, and
    // the click comes once the menu has seen the pointer on the item.
    ASSERT_TRUE(server.Placed(program, menu, "System")) << "the System menu is not on the screen";
    std::vector<double> menuFrame = program.WindowFrame(menu);
    ASSERT_EQ(menuFrame.size(), 4u);
    auto menuItems = [&] { return program.View(menu, "MenuView")["items"]; };
    JsonValue items = menuItems();
    double itemX = 0, itemY = 0;
    size_t get = 0;
    for (size_t i = 0; i < items.Size(); i++) {
        const JsonValue& box = items[i]["frame"];
        if (items[i]["label"].AsString() == "CVS Get") {
            itemX = menuFrame[0] + box[0].AsNumber() + 24;
            itemY = menuFrame[1] + (box[1].AsNumber() + box[3].AsNumber()) / 2;
            get = i;
        }
    }
    ASSERT_GT(itemX, 0) << "the System menu has no CVS Get";
    hand.Glide(titleX, itemY - 4);
    hand.Glide(itemX, itemY);
    ASSERT_TRUE(WaitFor([&] { return menuItems()[get]["highlighted"].AsBool(); }))
        << "CVS Get under the pointer is not highlighted";
    server.Xdo({"click", "1"});

    const std::string title = "Vorn Manager: CVS Get";
    ::Window terminal = 0;
    ASSERT_TRUE(WaitFor(
        [&] { return (terminal = server.Find(title)) && server.Viewable(terminal); }, 30000))
        << "no Terminal window \"" << title << "\"";
    const std::string said =
        "get.sh: ERROR: no CVS server is named; set CVSROOT in /boot/vorn/servers/0/config\n";
    const std::string stays = "Press Enter to close this window.";
    EXPECT_TRUE(
        WaitFor([&] { return ReadHostFile(shown).find(stays) != std::string::npos; }, 30000))
        << ReadHostFile(shown);
    // That one line is all the window says before it waits for Enter.
    std::string text = ReadHostFile(shown);
    for (char& c : text) {
        if (c == '\r')
            c = '\n';
    }
    while (text.find("\n\n") != std::string::npos)
        text.erase(text.find("\n\n"), 1);
    EXPECT_EQ(text.substr(0, text.find(stays)), said) << ReadHostFile(shown);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Photograph(server, "cvs-get-no-server", "CVS Get on a fresh volume");

    // Enter closes it; the list stays empty, the menu as it was, and the
    // program started the Get and logged no failure of it.
    server.Xdo({"windowfocus", "--sync", std::to_string(terminal)});
    hand.Key("Return");
    EXPECT_TRUE(WaitFor([&] { return !server.Find(title); }, 30000)) << "the Terminal stayed";
    ASSERT_TRUE(WaitFor([&] { return program.Idle(); }, 30000));
    EXPECT_EQ(program.Send("list " + std::to_string(main))["rows"].Size(), 0u);
    JsonValue menusAfter = program.Send("menus " + std::to_string(main))["menus"];
    EXPECT_TRUE(enabled(menusAfter, "CVS Get"));
    EXPECT_FALSE(enabled(menusAfter, "CVS Update"));
    std::string output = program.Log();
    EXPECT_NE(output.find("TerminalSession command line is: \"/boot/beos/apps/Terminal -t " +
                          title + " /boot/beos/bin/sh /boot/vorn/servers/0/get.sh"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("terminalSession::Exec() failed"), std::string::npos) << output;
}

} // namespace

#endif
