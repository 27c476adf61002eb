// The main window of the real program: its menus, the Package menu that
// follows the selection, the commands, the list rebuild and quitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Fixture.h"
#include "Program.h"
#include "TestVolume.h"

using namespace vorn::test;
using display::JsonValue;

namespace {

// Running finds the main window by this title, and each test then asserts on the id it got before
// going on.
const char kTitle[] = "Vorn Package Manager";

// Builds the smallest description text these tests need. The extra text is appended as it stands,
// so each line in it has to bring its own newline, as url + "p.zip\n" does below.
std::string Info(const std::string& displayName, const std::string& extra = "")
{
    return "PARSER_VERSION = 1.0\nPACKAGE_DISPLAY_NAME = " + displayName + "\n" + extra;
}

// Starts the program and waits for its main window.
struct Running
{
    // The program starts in the initializer, before the wait in the body. A constructor cannot
    // hold a gtest ASSERT, so a window that does not turn up is left to the caller, which checks
    // window for a negative id. Tests declare the volume first, so it is destroyed only after the
    // program that runs on it.
    explicit Running(const TestVolume& volume) : program(volume.Root())
    {
        window = program.WaitForWindow(kTitle);
    }
    Program program;
    int window = -1;
};

// Every menu item as "Menu/Label enabled shortcut", separators left out.
std::vector<std::string> MenuItems(Program& program, int window)
{
    std::vector<std::string> items;
    // One reply serves both loops, so the items all describe the same moment.
    JsonValue menus = program.Send("menus " + std::to_string(window))["menus"];
    for (size_t m = 0; m < menus.Size(); m++) {
        for (size_t i = 0; i < menus[m]["items"].Size(); i++) {
            const JsonValue& item = menus[m]["items"][i];
            if (item["separator"].AsBool())
                continue;
            // An empty shortcut still gets its place, which leaves two spaces in a row:
            // "Package/Install Binary ... off  mpib" against "File/New Terminal on N mfn_".
            items.push_back(menus[m]["label"].AsString() + "/" + item["label"].AsString() + " " +
                            (item["enabled"].AsBool() ? "on" : "off") + " " +
                            item["shortcut"].AsString() + " " + item["what"].AsString());
        }
    }
    return items;
}

// Asks the program for its menus anew on each call, so a result never comes from before a click or
// a rebuild. "missing" cannot be mistaken for an item, as the rest of a real one begins with "on"
// or "off".
std::string Item(Program& program, int window, const std::string& label)
{
    for (const std::string& item : MenuItems(program, window)) {
        // Searching backwards from position 0 makes this a prefix test, and the added space keeps
        // a label from matching a longer one. "System/CVS Get" has 14 characters, so 15 are cut
        // and "on G msg_" is left.
        if (item.rfind(label + " ", 0) == 0)
            return item.substr(label.size() + 1);
    }
    return "missing";
}

} // namespace

TEST(MainWindow, MenusStartAsTheTableSays)
{
    TestVolume volume;
    ASSERT_TRUE(InstallVolume(volume));
    // An empty packages directory alone does not count as a checkout: the table below still has
    // CVS Get on and CVS Update off.
    volume.MakeDirectory("/boot/vorn/packages");
    Running run(volume);
    ASSERT_GE(run.window, 0) << run.program.Log();
    // The whole vector is compared, so an item that is added, dropped or moved fails as well as
    // one with a changed state. No row is selected yet, hence the Package items are all off;
    // Package Information is the one among them that keeps its shortcut.
    std::vector<std::string> expected = {
        "File/New Terminal on N mfn_",
        "File/Quit on Q mfq_",
        "System/CVS Get on G msg_",
        "System/CVS Update off U msu_",
        "System/Rebuild Be Menu on R msbb",
        "System/Vorn System: off  m___",
        "System/Preferences ... off P msp_",
        "Package/Install Binary ... off  mpib",
        "Package/Install Source ... off  mpis",
        "Package/Install Documentation ... off  mpid",
        "Package/Remove Binary ... off  mprb",
        "Package/Remove Source ... off  mprs",
        "Package/Remove Documentation ... off  mprd",
        "Package/Upgrade Binary ... off  mpub",
        "Package/Upgrade Source ... off  mpus",
        "Package/Upgrade Documentation ... off  mpud",
        "Package/Package Information ... off I mpi_",
        "About/About Vorn ... on A mar_",
        "About/About Vorn Manager ... on M mam_",
        "About/About Tolvik Development ... on T mat_",
        "About/Vorn Manager Help ... on H mah_",
    };
    EXPECT_EQ(MenuItems(run.program, run.window), expected);

    // The status line under the menu bar.
    JsonValue views = run.program.Send("views " + std::to_string(run.window))["views"];
    // Without this flag a missing view would let the test pass, since the expectations in the loop
    // would not run. The loop looks at the top level of the reply and does not descend into
    // children.
    bool found = false;
    for (size_t i = 0; i < views.Size(); i++) {
        if (views[i]["name"].AsString() == "AppVersion") {
            found = true;
            EXPECT_EQ(views[i]["text"].AsString().rfind("Vorn Manager, version 1.0.1a2; ", 0), 0u);
            EXPECT_NE(views[i]["text"].AsString().find("2002"), std::string::npos);
            // The text must have at least fifty spaces in front of it; a longer gap would match
            // too.
            EXPECT_NE(views[i]["text"].AsString().find(std::string(50, ' ') + "DEBUG BUILD"),
                      std::string::npos);
        }
    }
    EXPECT_TRUE(found);
}

// The counterpart of the table test: with a checkout in place the two CVS items swap their states,
// while both keep their shortcuts.
TEST(MainWindow, ACheckoutOffersUpdateInsteadOfGet)
{
    TestVolume volume;
    ASSERT_TRUE(InstallVolume(volume));
    AddCheckout(volume);
    Running run(volume);
    ASSERT_GE(run.window, 0) << run.program.Log();
    EXPECT_EQ(Item(run.program, run.window, "System/CVS Get"), "off G msg_");
    EXPECT_EQ(Item(run.program, run.window, "System/CVS Update"), "on U msu_");
}

// The System menu follows the checkout as the rebuilds after CVS Get and
// CVS Update find it, without a restart.
TEST(MainWindow, CVSGetTurnsTheMenuToUpdate)
{
    TestVolume volume;
    ASSERT_TRUE(DemoVolume(volume));
    Running run(volume);
    ASSERT_GE(run.window, 0) << run.program.Log();
    Program& p = run.program;
    const std::string w = std::to_string(run.window);
    ASSERT_EQ(Item(p, run.window, "System/CVS Get"), "on G msg_");
    ASSERT_EQ(Item(p, run.window, "System/CVS Update"), "off U msu_");

    // The answer says that the item was taken, not that its work is over, so the wait that follows
    // is needed before the menu or the list is read.
    EXPECT_TRUE(p.Send("menu " + w + " System \"CVS Get\"")["ok"].AsBool());
    ASSERT_TRUE(p.Idle(60000));
    // Rows in the list show that the get brought packages in. Without this check a get that failed
    // would only be seen as a wrong menu state.
    ASSERT_FALSE(ShownRows(p, run.window).empty()) << p.Log();
    EXPECT_EQ(Item(p, run.window, "System/CVS Get"), "off G msg_");
    EXPECT_EQ(Item(p, run.window, "System/CVS Update"), "on U msu_");

    // An update keeps the checkout, and with it the menu.
    EXPECT_TRUE(p.Send("menu " + w + " System \"CVS Update\"")["ok"].AsBool());
    ASSERT_TRUE(p.Idle(60000));
    EXPECT_EQ(Item(p, run.window, "System/CVS Get"), "off G msg_");
    EXPECT_EQ(Item(p, run.window, "System/CVS Update"), "on U msu_");

    // A checkout that has lost one of its bookkeeping directories is
    // missing again: the next rebuild offers CVS Get.
    volume.Remove("/boot/vorn/servers/CVS");
    // CVS Update is still enabled at this point, as the menu reflects the last rebuild and not the
    // directory just removed. The rebuild that follows the command is what notices the loss.
    EXPECT_TRUE(p.Send("menu " + w + " System \"CVS Update\"")["ok"].AsBool());
    ASSERT_TRUE(p.Idle(60000));
    EXPECT_EQ(Item(p, run.window, "System/CVS Get"), "on G msg_");
    EXPECT_EQ(Item(p, run.window, "System/CVS Update"), "off U msu_");
}

// Three packages are set up in different states, and the menu is read after selecting the version
// of each, after clearing the selection and after selecting a category.
TEST(MainWindow, PackageMenuFollowsTheSelectedRow)
{
    TestVolume volume;
    ASSERT_TRUE(InstallVolume(volume));
    AddCheckout(volume);
    const std::string url = "X86_BIN_URL = http://example.com/pub/";
    AddVersion(volume, "cat", "sub", "present", "1", Info("Present", url + "p.zip\n"));
    // With a URL and the archive on disk but nothing in the registry, the binary can be installed
    // and not removed.
    volume.WriteFile("/boot/vorn/distfiles/cat/sub/present/p.zip", "zip");
    AddVersion(volume, "cat", "sub", "revert", "1", Info("Revert", url + "r.zip\n"));
    volume.WriteFile("/boot/vorn/registry/cat/sub/revert/1/BIN/install", "");
    // The install file marks the binary as installed, and revert.zip beside it is what makes
    // removal possible.
    volume.WriteFile("/boot/vorn/registry/cat/sub/revert/1/BIN/revert.zip", "");
    AddVersion(volume, "cat", "sub", "fixed", "1",
               Info("Fixed", "X86_SRC_URL = http://example.com/s.zip\n"));
    // Installed without a revert.zip: the binary can be neither installed again nor removed. The
    // source URL above keeps Install Source available for the same version.
    volume.WriteFile("/boot/vorn/registry/cat/sub/fixed/1/BIN/install", "");

    Running run(volume);
    ASSERT_GE(run.window, 0) << run.program.Log();
    // ShownRows leaves out the rows under a collapsed parent, so the tree has to be open before
    // selectVersion searches it.
    ExpandAll(run.program, run.window);
    Program& p = run.program;
    int w = run.window;

    // The version of each application, found under its application row.
    auto selectVersion = [&](const std::string& app) {
        // All three versions are called "1", so the text "3 1" does not tell them apart. The
        // application row just above does: with "2 Revert" at index i, the row at i + 1 is
        // clicked.
        std::vector<std::string> rows = ShownRows(p, w);
        // Written as i + 1 < size so that an empty list gives no wrapped unsigned value and rows[i
        // + 1] stays in range.
        for (size_t i = 0; i + 1 < rows.size(); i++) {
            if (rows[i] == "2 " + app && rows[i + 1] == "3 1") {
                p.Send("click " + std::to_string(w) + " 100 " + std::to_string(RowY(int(i + 1))));
                // The menu changes only once the program has handled the click, so the lambda
                // reports success after the wait.
                return p.Idle();
            }
        }
        return false;
    };

    ASSERT_TRUE(selectVersion("Present"));
    EXPECT_EQ(Item(p, w, "Package/Package Information ..."), "on I mpi_");
    // The shortcut B belongs to whichever binary command is possible: Install Binary has it here,
    // Remove Binary has it for Revert below.
    EXPECT_EQ(Item(p, w, "Package/Install Binary ..."), "on B mpib");
    EXPECT_EQ(Item(p, w, "Package/Remove Binary ..."), "off  mprb");
    EXPECT_EQ(Item(p, w, "Package/Install Source ..."), "off  mpis");

    // Clearing the selection (a click below the rows) leaves the menu as it
    // was, and its items then open nothing and start nothing.
    size_t shown = ShownRows(p, w).size();
    p.Send("click " + std::to_string(w) + " 100 " + std::to_string(RowY(int(shown) + 2)));
    ASSERT_TRUE(p.Idle());
    EXPECT_LT(p.Send("list " + std::to_string(w))["selection"].AsInt(), 0);
    EXPECT_EQ(Item(p, w, "Package/Install Binary ..."), "on B mpib");
    EXPECT_EQ(Item(p, w, "Package/Package Information ..."), "on I mpi_");
    // The log only grows, so its length now marks where the output of the two commands begins.
    size_t before = p.Log().size();
    // The items are still enabled, so the commands are accepted even though they have no row to
    // work on.
    EXPECT_TRUE(
        p.Send("menu " + std::to_string(w) + " Package \"Install Binary ...\"")["ok"].AsBool());
    EXPECT_TRUE(p.Send("menu " + std::to_string(w) + " Package \"Package Information ...\"")["ok"]
                    .AsBool());
    ASSERT_TRUE(p.Idle());
    // The main window is the one that remains.
    EXPECT_EQ(p.Send("windows")["windows"].Size(), 1u);
    EXPECT_EQ(p.Log().substr(before).find("Creating Object:"), std::string::npos)
        << p.Log().substr(before);

    ASSERT_TRUE(selectVersion("Revert"));
    EXPECT_EQ(Item(p, w, "Package/Install Binary ..."), "off  mpib");
    EXPECT_EQ(Item(p, w, "Package/Remove Binary ..."), "on B mprb");

    ASSERT_TRUE(selectVersion("Fixed"));
    EXPECT_EQ(Item(p, w, "Package/Install Binary ..."), "off  mpib");
    EXPECT_EQ(Item(p, w, "Package/Remove Binary ..."), "off  mprb");
    EXPECT_EQ(Item(p, w, "Package/Install Source ..."), "on S mpis");
    EXPECT_EQ(Item(p, w, "Package/Upgrade Binary ..."), "off  mpub");

    // A category row then disables everything the selection drives and
    // takes the shortcuts away.
    ASSERT_TRUE(SelectRow(p, w, "0 cat"));
    // Five characters cover "off" and the two spaces around an empty shortcut. The code after them
    // differs from item to item and is left out of the comparison.
    for (const char* item :
         {"Install Binary ...", "Install Source ...", "Install Documentation ...",
          "Remove Binary ...", "Remove Source ...", "Remove Documentation ..."})
        EXPECT_EQ(Item(p, w, std::string("Package/") + item).substr(0, 5), "off  ") << item;
    // Unlike the others, this item keeps its shortcut while it is disabled.
    EXPECT_EQ(Item(p, w, "Package/Package Information ..."), "off I mpi_");
}

// The window is asked for in two ways, by a double click and from the menu, and both attempts must
// clean up after themselves.
TEST(MainWindow, AVersionWhoseRecordFailsOpensNoWindow)
{
    TestVolume volume;
    ASSERT_TRUE(InstallVolume(volume));
    AddCheckout(volume);
    // The description is valid while the program scans, so the row and the enabled menu item exist
    // before the file is spoiled.
    AddVersion(volume, "cat", "sub", "app", "1.0",
               Info("Broken", "X86_BIN_URL = http://example.com/b.zip\n"));
    Running run(volume);
    ASSERT_GE(run.window, 0) << run.program.Log();
    Program& p = run.program;
    std::string w = std::to_string(run.window);
    ExpandAll(p, run.window);
    ASSERT_TRUE(SelectRow(p, run.window, "3 1.0"));
    ASSERT_EQ(Item(p, run.window, "Package/Install Binary ..."), "on B mpib");

    // The description file changes after the scan to a format not read.
    volume.WriteFile("/boot/vorn/packages/cat/sub/app/1.0/info", "PARSER_VERSION = 9.9\n");
    // The count runs from the start of the program, so only the difference says what the two
    // attempts did.
    int beeps = p.Send("beeps")["beeps"].AsInt();
    size_t before = p.Log().size();
    ASSERT_TRUE(SelectRow(p, run.window, "3 1.0", 2));
    EXPECT_TRUE(p.Send("menu " + w + " Package \"Install Binary ...\"")["ok"].AsBool());
    ASSERT_TRUE(p.Idle());

    EXPECT_EQ(p.Send("windows")["windows"].Size(), 1u);
    // One beep for the double click and one for the menu command.
    EXPECT_EQ(p.Send("beeps")["beeps"].AsInt() - beeps, 2);
    std::string log = p.Log().substr(before);
    // Matched as one piece, which fixes the order: the error first, then the window goes, then its
    // package.
    const std::string failed = "ERROR: PackageWindow::Init() failed\n"
                               "Destroying Object: PackageWindow\n"
                               "Destroying Object: Package\n";
    size_t first = log.find(failed);
    ASSERT_NE(first, std::string::npos) << log;
    // Starting one character past the first match keeps it from being counted twice, so this needs
    // a second failure in the log.
    EXPECT_NE(log.find(failed, first + 1), std::string::npos) << log;
    // No component code reached a window: no session ran.
    EXPECT_EQ(log.find("TerminalSession"), std::string::npos) << log;
}

TEST(MainWindow, CommandsRunTheirProgramsAndUpdateRebuildsTheList)
{
    TestVolume volume;
    ASSERT_TRUE(InstallVolume(volume));
    AddCheckout(volume);
    AddVersion(volume, "cat", "sub", "app", "1.0", Info("Shown Name"));
    Running run(volume);
    ASSERT_GE(run.window, 0) << run.program.Log();
    Program& p = run.program;
    std::string w = std::to_string(run.window);

    // The items carry their quotes because labels with spaces go into a one-line command.
    // Character 0 is therefore the quote and character 1 the first letter: N picks the File menu,
    // R the System menu.
    for (const char* item : {"\"New Terminal\"", "\"Rebuild Be Menu\""}) {
        std::string menu = std::string(item)[1] == 'N' ? "File" : "System";
        EXPECT_EQ(p.Send("menu " + w + " " + menu + " " + item)["ok"].AsBool(), true) << item;
    }
    for (const char* item : {"\"About Vorn ...\"", "\"About Vorn Manager ...\"",
                             "\"About Tolvik Development ...\"", "\"Vorn Manager Help ...\""})
        EXPECT_TRUE(p.Send("menu " + w + " About " + item)["ok"].AsBool()) << item;
    // The jobs and windows those started are done first: the remote control
    // waits half a second for the window to be free and then answers that
    // it is busy, as a loaded machine may keep it longer.
    ASSERT_TRUE(p.Idle(20000));
    // This comes last because it wipes and rebuilds the list, which the end of the test examines.
    EXPECT_TRUE(p.Send("menu " + w + " System \"CVS Update\"")["ok"].AsBool());
    ASSERT_TRUE(p.Idle(20000));

    // Each of the three texts belongs to one command: the new terminal, the menu rebuild and the
    // update.
    std::string terminal = ReadHostFile(volume.Host("/boot/var/log/Terminal.log"));
    EXPECT_NE(terminal.find("Vorn Manager: Sub-Shell"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("make_bemenu.pl"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("update.sh"), std::string::npos) << terminal;
    std::string pages = ReadHostFile(volume.Host("/boot/var/log/NetPositive.log"));
    for (const char* page : {"vorn.html", "manager.html", "index.html", "help.html"})
        EXPECT_NE(pages.find(page), std::string::npos) << page;

    // The update script fails here (no server is named), yet the list is rebuilt, children
    // before parents, and the application row carries the display name.
    std::string log = p.Log();
    // The closing quote and newline are part of the match, so the sub-shell must be started with
    // nothing after its title.
    EXPECT_NE(log.find("TerminalSession command line is: \"/boot/beos/apps/Terminal -t Vorn "
                       "Manager: Sub-Shell\"\n"),
              std::string::npos);
    // A single search for the whole text requires these lines to follow each other with nothing
    // between them, up to the start of the new scan.
    EXPECT_NE(log.find("wiping packageList\n"
                       "removing \"1.0\"\n\tremoved\nDestroying Object: PackageListItem\n"
                       "removing \"Shown Name\"\n\tremoved\nDestroying Object: PackageListItem\n"
                       "removing \"sub\"\n\tremoved\nDestroying Object: PackageListItem\n"
                       "removing \"cat\"\n\tremoved\nDestroying Object: PackageListItem\n"
                       "finished\n"
                       "PackageList::Init(): searching for packages in /boot/vorn/packages\n"),
              std::string::npos)
        << log;
    // The rebuilt tree is collapsed, so the category is the one row shown although the rows below
    // it exist again.
    EXPECT_EQ(ShownRows(p, run.window), std::vector<std::string>{"0 cat"});
}

TEST(MainWindow, CvsGetAndUpdateOverPserverFromTheSystemMenu)
{
    TestVolume volume;
    ASSERT_TRUE(DemoVolume(volume));
    DemoServer server(volume);
    ASSERT_TRUE(server.Started());
    std::string config = ReadHostFile(volume.Host("/boot/vorn/servers/0/config"));
    // The match stops before the port, so the test does not depend on its number.
    ASSERT_NE(config.find("CVSROOT = :pserver:127.0.0.1:"), std::string::npos) << config;
    Running run(volume);
    ASSERT_GE(run.window, 0) << run.program.Log();
    Program& p = run.program;
    const std::string w = std::to_string(run.window);
    // The list is empty to begin with, so any row seen later came from the get.
    EXPECT_EQ(ShownRows(p, run.window), std::vector<std::string>{});

    EXPECT_TRUE(p.Send("menu " + w + " System \"CVS Get\"")["ok"].AsBool());
    ASSERT_TRUE(p.Idle(60000));
    std::string terminal = ReadHostFile(volume.Host("/boot/var/log/Terminal.log"));
    EXPECT_NE(terminal.find("get.sh: logging in to :pserver:anoncvs@127.0.0.1:"), std::string::npos)
        << terminal;
    EXPECT_NE(terminal.find("get.sh: /boot/vorn/packages, /boot/vorn/scripts and "
                            "/boot/vorn/servers are checked out"),
              std::string::npos)
        << terminal;
    // The list keeps the order the folders are read in.
    std::vector<std::string> rows = ShownRows(p, run.window);
    // Sorts the local copy, so that the comparison does not depend on the directory order.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"0 audio", "0 development", "0 games", "0 graphics",
                                              "0 network", "0 system", "0 utilities"}));
    // Only the path to one application is opened, so the version rows counted next are those of
    // Tangle.
    ASSERT_TRUE(ExpandPath(p, run.window, {"0 games", "1 puzzle", "2 Tangle"}));
    rows = ShownRows(p, run.window);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "3 1.1"), 1);
    // Version 1.2 must be absent now, or finding it after the update would prove nothing.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "3 1.2"), 0);

    std::string output;
    // Commits a change on the server side, outside the running program; the program can learn of
    // it only through the update that follows.
    ASSERT_EQ(RunProgram({std::string(VORN_SOURCE_DIR) + "/tools/demo-volume", "--commit-change",
                          volume.Root()},
                         &output),
              0)
        << output;
    EXPECT_TRUE(p.Send("menu " + w + " System \"CVS Update\"")["ok"].AsBool());
    ASSERT_TRUE(p.Idle(60000));
    // Read again because the string holds the log as it was after the get.
    terminal = ReadHostFile(volume.Host("/boot/var/log/Terminal.log"));
    EXPECT_NE(terminal.find("update.sh: the package tree is up to date"), std::string::npos)
        << terminal;
    // The rebuild has collapsed the tree, so the path has to be opened a second time.
    ASSERT_TRUE(ExpandPath(p, run.window, {"0 games", "1 puzzle", "2 Tangle"}));
    rows = ShownRows(p, run.window);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "3 1.2"), 1) << testing::PrintToString(rows);
}

TEST(MainWindow, QuitAndTheCloseBoxEndTheProgram)
{
    // Each way of quitting ends the program, so each round needs a volume and a program of its
    // own.
    for (const char* how : {"menu", "close"}) {
        TestVolume volume;
        ASSERT_TRUE(InstallVolume(volume));
        AddCheckout(volume);
        Running run(volume);
        ASSERT_GE(run.window, 0) << run.program.Log();
        std::string w = std::to_string(run.window);
        // The answer is not looked at; the exit status checked next, which must be 0 within ten
        // seconds, decides the test.
        run.program.Send(std::string(how) == "menu" ? "menu " + w + " File Quit" : "close " + w);
        EXPECT_EQ(run.program.WaitForExit(10000), 0) << how << "\n" << run.program.Log();
    }
}

TEST(MainWindow, DoubleClickOpensAPackageWindowForVersionsOnly)
{
    TestVolume volume;
    ASSERT_TRUE(InstallVolume(volume));
    AddCheckout(volume);
    AddVersion(volume, "cat", "sub", "app", "2.0b1", Info("Tool Name"));
    Running run(volume);
    ASSERT_GE(run.window, 0) << run.program.Log();
    ExpandAll(run.program, run.window);

    // The application row comes first, while the window count is still one; after the version row
    // has opened its window the count could no longer show that nothing happened.
    ASSERT_TRUE(SelectRow(run.program, run.window, "2 Tool Name", 2));
    EXPECT_EQ(run.program.Send("windows")["windows"].Size(), 1u);
    ASSERT_TRUE(SelectRow(run.program, run.window, "3 2.0b1", 2));
    // The title is made of the display name from the description, not the directory name "app",
    // and the version.
    EXPECT_GE(run.program.WaitForWindow("Vorn Package: Tool Name 2.0b1"), 0) << run.program.Log();
}

TEST(MainWindow, APageThatCannotBeShownIsReported)
{
    TestVolume volume;
    ASSERT_TRUE(InstallVolume(volume));
    AddCheckout(volume);
    // Removed before the program starts, so each attempt to show a page fails to execute the
    // browser.
    volume.Remove("/boot/beos/apps/NetPositive");
    Running run(volume);
    ASSERT_GE(run.window, 0) << run.program.Log();
    std::string w = std::to_string(run.window);
    // The menu item, the page it starts, the name the failure line gives.
    struct Case
    {
        const char* item;
        const char* page;
        // Not always the label without its dots: the item "About Tolvik Development ..." is
        // reported as "About Tolvik".
        const char* name;
    } cases[] = {
        {"\"About Vorn ...\"", "vorn.html", "About Vorn"},
        {"\"About Vorn Manager ...\"", "manager.html", "About Vorn Manager"},
        {"\"About Tolvik Development ...\"", "index.html", "About Tolvik"},
        {"\"Vorn Manager Help ...\"", "help.html", "Vorn Manager Help"},
    };
    for (const Case& c : cases) {
        // Taken anew in each round, so a failure logged for an earlier page cannot satisfy a later
        // case.
        size_t before = run.program.Log().size();
        EXPECT_TRUE(run.program.Send("menu " + w + " About " + c.item)["ok"].AsBool());
        ASSERT_TRUE(run.program.Idle());
        std::string log = run.program.Log().substr(before);
        // The page name with its closing quote is the end of the logged command line. Matching on
        // from there ties the failed session, its destruction and the report to that page.
        EXPECT_NE(log.find(std::string(c.page) + "\"\nERROR: terminalSession::Exec() failed\n" +
                           "Destroying Object: TerminalSession\n" +
                           "ERROR: ManagerWindow::MessageReceived() cannot show \"" + c.name +
                           "\" file\n"),
                  std::string::npos)
            << log;
    }
    // Four failures later the main window is still the only one.
    EXPECT_EQ(run.program.Send("windows")["windows"].Size(), 1u);
}
