// The package window of the real program: what it shows for each state of
// a component, and installing and removing with the real scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Fixture.h"
#include "Program.h"
#include "TestVolume.h"

using namespace vorn::test;
using display::JsonValue;

namespace {

const char kMain[] = "Vorn Package Manager";

// Every named view of a window as name -> view, depth first; a later view of
// the same name does not replace the first.
void CollectViews(const JsonValue& views, std::map<std::string, JsonValue>& byName)
{
    for (size_t i = 0; i < views.Size(); i++) {
        const JsonValue& view = views[i];
        // emplace leaves an existing entry alone. Where a label and its value share a name, the
        // label comes first and is the one found: "Type" gives "Type:", not "Multi".
        byName.emplace(view["name"].AsString(), view);
        CollectViews(view["children"], byName);
    }
}

// The map is a snapshot, so a test has to fetch it again after each action that may change the
// window.
std::map<std::string, JsonValue> Views(Program& program, int window)
{
    std::map<std::string, JsonValue> byName;
    CollectViews(program.Send("views " + std::to_string(window))["views"], byName);
    return byName;
}

// "label enabled" of a button.
std::string Button(std::map<std::string, JsonValue>& views, const std::string& name)
{
    // The map is not const because operator[] adds an entry for a name it does not hold.
    return views[name]["label"].AsString() + (views[name]["enabled"].AsBool() ? " on" : " off");
}

std::string Info(const std::string& name, const std::string& extra)
{
    return "PARSER_VERSION = 1.0\nPACKAGE_DISPLAY_NAME = " + name + "\n" + extra;
}

} // namespace

// Two packages cover the states between them: One has each of its components in a different state,
// and Two has a binary on offer and nothing else.
TEST(PackageWindow, ShowsEachComponentByTheRules)
{
    TestVolume volume;
    ASSERT_TRUE(InstallVolume(volume));
    AddCheckout(volume);
    // Binary installed and revertible, source installed without revert,
    // documentation present.
    AddVersion(volume, "system", "kernel", "one", "1.0",
               Info("One", "PACKAGE_TYPE = MULTI\nPACKAGE_REVERT = YES\nPACKAGE_LICENSE = SHARE\n"
                           "PACKAGE_RESTART = SYSTEM\nX86_DOC_URL = http://example.com/d/doc.zip\n"
                           "AUTHOR_NAME = Ann Author\nAUTHOR_EMAIL = ann@example.com\n"
                           "PACKAGE_CATEGORY = System Stuff\n"));
    volume.WriteFile("/boot/vorn/registry/system/kernel/one/1.0/BIN/install", "");
    // This file is what turns the Remove Binary button on.
    volume.WriteFile("/boot/vorn/registry/system/kernel/one/1.0/BIN/revert.zip", "");
    // Without a revert.zip beside it, the source counts as installed but cannot be removed: its
    // button reads "Remove Source" and stays off.
    volume.WriteFile("/boot/vorn/registry/system/kernel/one/1.0/SRC/install", "");
    // Its name is the last part of the documentation URL, and its path has no version in it. It
    // makes the state "present" instead of "available".
    volume.WriteFile("/boot/vorn/docfiles/system/kernel/one/doc.zip", "");
    volume.WriteFile("/boot/vorn/packages/system/kernel/one/1.0/notes", "Read me first.\n");
    // An empty file is enough: being there gives "Yes", while the absent postinstall gives "No".
    volume.WriteFile("/boot/vorn/packages/system/kernel/one/1.0/preinstall", "");
    // Binary available, nothing else.
    AddVersion(volume, "net", "web", "two", "2.0",
               Info("Two", "X86_BIN_URL = http://example.com/b/bin.zip\n"));

    Program program(volume.Root());
    int main = program.WaitForWindow(kMain);
    ASSERT_GE(main, 0) << program.Log();
    ExpandAll(program, main);

    int one = OpenPackageWindow(program, main, "One", "1.0");
    ASSERT_GE(one, 0) << program.Log();
    auto views = Views(program, one);
    EXPECT_EQ(Button(views, "InstallBin"), "Remove Binary on");
    EXPECT_EQ(Button(views, "InstallSrc"), "Remove Source off");
    EXPECT_EQ(Button(views, "InstallDoc"), "Install Docs on");
    EXPECT_EQ(views["BinInstalled"]["text"].AsString(), "installed");
    EXPECT_EQ(views["SrcInstalled"]["text"].AsString(), "installed");
    EXPECT_EQ(views["DocInstalled"]["text"].AsString(), "present");
    EXPECT_EQ(views["Type"]["text"].AsString(), "Type:");
    EXPECT_EQ(views["License"]["text"].AsString(), "License:");
    EXPECT_EQ(views["Preinstall"]["text"].AsString(), "Yes");
    EXPECT_EQ(views["Postinstall"]["text"].AsString(), "No");
    EXPECT_EQ(views["NotesView"]["text"].AsString(), "Read me first.\n");
    // For this package the location is set and locked; Two below starts at 0 with the box free to
    // change.
    EXPECT_EQ(views["InstallLoc"]["value"].AsInt(), 1);
    EXPECT_FALSE(views["InstallLoc"]["enabled"].AsBool());
    EXPECT_EQ(views["authorName"]["text"].AsString(), "Ann Author");
    EXPECT_EQ(views["Close"]["default"].AsBool(), true);

    // Value texts that share a name with their label: find them by frame.
    JsonValue top = program.Send("views " + std::to_string(one))["views"][0]["children"];
    // Keyed by the top edge of each view, as text.
    std::map<std::string, std::string> valueAt;
    for (size_t i = 0; i < top.Size(); i++) {
        const JsonValue& frame = top[i]["frame"];
        // A frame is left, top, right, bottom, so this picks the views that span 105 to 205
        // across, the column of the values. The key "105" below is a top edge and has nothing to
        // do with that left edge.
        if (frame[0].AsInt() == 105 && frame[2].AsInt() == 205)
            valueAt[std::to_string(frame[1].AsInt())] = top[i]["text"].AsString();
    }
    EXPECT_EQ(valueAt["5"], "System Stuff");
    // These are display texts and not the raw settings: MULTI becomes "Multi", SYSTEM "Entire
    // System" and SHARE "Shareware".
    EXPECT_EQ(valueAt["105"], "Multi");
    EXPECT_EQ(valueAt["125"], "Yes");
    EXPECT_EQ(valueAt["145"], "Entire System");
    EXPECT_EQ(valueAt["165"], "Shareware");

    int two = OpenPackageWindow(program, main, "Two", "2.0");
    ASSERT_GE(two, 0) << program.Log();
    views = Views(program, two);
    EXPECT_EQ(Button(views, "InstallBin"), "Install Binary on");
    // With neither a URL nor a file, the label is the bare component name and the state text is
    // empty, unlike the "available" binary above.
    EXPECT_EQ(Button(views, "InstallSrc"), "Source off");
    EXPECT_EQ(Button(views, "InstallDoc"), "Documentation off");
    EXPECT_EQ(views["BinInstalled"]["text"].AsString(), "available");
    EXPECT_EQ(views["SrcInstalled"]["text"].AsString(), "");
    EXPECT_EQ(views["InstallLoc"]["value"].AsInt(), 0);
    EXPECT_TRUE(views["InstallLoc"]["enabled"].AsBool());
    EXPECT_EQ(views["NotesView"]["text"].AsString(), "");
    // A picture for a person to look at; no expectation rests on it.
    program.Send("screenshot " + std::to_string(one) + " " + volume.Host("/boot/one.png"));
}

namespace {

// The cells of the version row below the application row named app.
std::vector<std::string> VersionCells(Program& program, int window, const std::string& app)
{
    // The list is read directly because the state columns are wanted too. The application has to
    // be expanded, since the row right after it is taken as its version, and the first application
    // of that name wins.
    JsonValue rows = program.Send("list " + std::to_string(window))["rows"];
    for (size_t i = 0; i + 1 < rows.Size(); i++) {
        // Level 2 is an application row, and its name stands in cell 2.
        if (rows[i]["level"].AsInt() == 2 && rows[i]["cells"][2].AsString() == app) {
            std::vector<std::string> cells;
            for (size_t c = 0; c < rows[i + 1]["cells"].Size(); c++)
                cells.push_back(rows[i + 1]["cells"][c].AsString());
            return cells;
        }
    }
    return {};
}

// Clicks a button of a package window by its name, and waits for the
// session it starts to end.
void Press(Program& program, int window, const std::string& name)
{
    // The buttons are direct children of the window's first view, so there is no need to search
    // deeper.
    JsonValue top = program.Send("views " + std::to_string(window))["views"][0]["children"];
    for (size_t i = 0; i < top.Size(); i++) {
        if (top[i]["name"].AsString() == name) {
            const JsonValue& f = top[i]["frame"];
            // Clicks the middle of the frame: edges at 105 and 205 give 155. The position is read
            // on each call, so a changed layout needs no change here.
            program.Send("click " + std::to_string(window) + " " +
                         std::to_string((f[0].AsInt() + f[2].AsInt()) / 2) + " " +
                         std::to_string((f[1].AsInt() + f[3].AsInt()) / 2));
            break;
        }
    }
    // A session runs real scripts, hence the long limit. The result is not checked; callers judge
    // by the window and the log afterwards.
    program.Idle(60000);
}

} // namespace

// One package goes through install, remove and install again in the same window, which has to
// follow each change without being reopened.
TEST(PackageWindow, InstallsAndRemovesWithTheRealScripts)
{
    TestVolume volume;
    ASSERT_TRUE(CheckedOutDemoVolume(volume));
    Program program(volume.Root());
    int main = program.WaitForWindow(kMain);
    ASSERT_GE(main, 0) << program.Log();
    ASSERT_TRUE(ExpandPath(program, main, {"0 graphics", "1 editors", "2 Brushwork"}));
    int window = OpenPackageWindow(program, main, "Brushwork", "3.1");
    ASSERT_GE(window, 0) << program.Log();
    auto views = Views(program, window);
    ASSERT_EQ(Button(views, "InstallBin"), "Install Binary on");

    Press(program, window, "InstallBin");
    views = Views(program, window);
    EXPECT_EQ(Button(views, "InstallBin"), "Remove Binary on") << program.Log();
    EXPECT_EQ(views["BinInstalled"]["text"].AsString(), "installed");
    // Entry 1 is the package window, which must be visible once the session is over.
    EXPECT_TRUE(program.Send("windows")["windows"][1]["shown"].AsBool());
    // Cell 3 is the binary's state, so the main list has to agree with the package window.
    EXPECT_EQ(VersionCells(program, main, "Brushwork")[3], "installed");
    std::string terminal = ReadHostFile(volume.Host("/boot/var/log/Terminal.log"));
    // The script gets category, subcategory, application and version, then the location, which is
    // "USER" while the box is clear.
    EXPECT_NE(terminal.find("\"graphics\" \"editors\" \"Brushwork\" \"3.1\" \"USER\""),
              std::string::npos)
        << terminal;

    // The view is still named InstallBin although its label now says Remove Binary, so the same
    // press removes.
    Press(program, window, "InstallBin");
    views = Views(program, window);
    EXPECT_EQ(Button(views, "InstallBin"), "Install Binary on") << program.Log();
    // Not "available" as for a binary that has only a URL: removing takes the package out but
    // leaves it "present".
    EXPECT_EQ(views["BinInstalled"]["text"].AsString(), "present");
    EXPECT_EQ(VersionCells(program, main, "Brushwork")[3], "present");

    // The install location box makes the next install a system one.
    Press(program, window, "InstallLoc");
    Press(program, window, "InstallBin");
    terminal = ReadHostFile(volume.Host("/boot/var/log/Terminal.log"));
    // The log still holds the first install with "USER", so the search is for the version followed
    // by "SYS".
    EXPECT_NE(terminal.find("\"3.1\" \"SYS\""), std::string::npos) << terminal;
    views = Views(program, window);
    EXPECT_EQ(Button(views, "InstallBin"), "Remove Binary on");
}

// Two versions of one application ship the same files: with one installed,
// the other's install is refused by its script and the window shows the
// failed install, while the installed version keeps its files.
TEST(PackageWindow, AnInstallThatWouldTakeAnotherVersionsFilesFails)
{
    TestVolume volume;
    ASSERT_TRUE(CheckedOutDemoVolume(volume));
    Program program(volume.Root());
    int main = program.WaitForWindow(kMain);
    ASSERT_GE(main, 0) << program.Log();
    ASSERT_TRUE(ExpandPath(program, main, {"0 system", "1 kernel", "2 Serial Fix"}));
    int first = OpenPackageWindow(program, main, "Serial Fix", "1.0");
    ASSERT_GE(first, 0) << program.Log();
    int second = OpenPackageWindow(program, main, "Serial Fix", "1.2");
    ASSERT_GE(second, 0) << program.Log();

    Press(program, first, "InstallBin");
    ASSERT_EQ(Views(program, first)["BinInstalled"]["text"].AsString(), "installed")
        << program.Log();
    const std::string binary = volume.Host("/boot/beos/apps/SerialFix/SerialFix");
    const std::string installed = ReadHostFile(binary);
    ASSERT_FALSE(installed.empty());

    size_t before = program.Log().size();
    Press(program, second, "InstallBin");
    std::string log = program.Log().substr(before);
    EXPECT_NE(log.find("ERROR: TERMINALSESSION_INSTALL_BIN failed\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("wiping packageList"), std::string::npos) << log;
    auto views = Views(program, second);
    EXPECT_EQ(Button(views, "InstallBin"), "Install Binary on");
    EXPECT_EQ(views["BinInstalled"]["text"].AsString(), "available");
    std::string terminal = ReadHostFile(volume.Host("/boot/var/log/Terminal.log"));
    EXPECT_NE(terminal.find("which belongs to the BIN component of system/kernel/SerialFix/1.0"),
              std::string::npos)
        << terminal;
    EXPECT_EQ(ReadHostFile(binary), installed);
    EXPECT_TRUE(std::filesystem::exists(
        volume.Host("/boot/vorn/registry/system/kernel/SerialFix/1.0/BIN/install")));
    EXPECT_FALSE(
        std::filesystem::exists(volume.Host("/boot/vorn/registry/system/kernel/SerialFix/1.2")));
}

TEST(PackageWindow, FailedSessionsChangeNothing)
{
    TestVolume volume;
    ASSERT_TRUE(InstallVolume(volume));
    AddCheckout(volume);
    AddVersion(volume, "cat", "sub", "app", "1.0",
               Info("App", "X86_BIN_URL = http://example.com/b/bin.zip\n"));
    const std::string terminal = volume.Host("/boot/beos/apps/Terminal");
    Program program(volume.Root());
    int main = program.WaitForWindow(kMain);
    ASSERT_GE(main, 0) << program.Log();
    ExpandAll(program, main);
    int window = OpenPackageWindow(program, main, "App", "1.0");
    ASSERT_GE(window, 0) << program.Log();

    struct Case
    {
        const char* terminal; // the Terminal's script, or null: not executable
        const char* line;
    } cases[] = {
        {"#!/bin/sh\nexit 3\n", "ERROR: PackageWindow::MessageReceived() cannot Install files\n"},
        {"#!/bin/sh\nexit 0\n", "ERROR: TERMINALSESSION_INSTALL_BIN failed\n"},
        {nullptr, "ERROR: PackageWindow::MessageReceived() cannot Install files\n"},
    };
    for (const Case& c : cases) {
        if (c.terminal) {
            volume.WriteFile("/boot/beos/apps/Terminal", c.terminal);
            chmod(terminal.c_str(), 0755);
        } else {
            chmod(terminal.c_str(), 0644);
        }
        size_t before = program.Log().size();
        Press(program, window, "InstallBin");
        std::string log = program.Log().substr(before);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("wiping packageList"), std::string::npos) << log;
        auto views = Views(program, window);
        EXPECT_EQ(Button(views, "InstallBin"), "Install Binary on");
        EXPECT_EQ(views["BinInstalled"]["text"].AsString(), "available");
        EXPECT_TRUE(program.Send("windows")["windows"][1]["shown"].AsBool());
    }
}

// Closing a package window, by its Close button or its close box, writes
// the window's and the record's last lines at once, with no other window
// waking afterwards to flush them.
TEST(PackageWindow, ClosingWritesTheLastLinesAtOnce)
{
    TestVolume volume;
    ASSERT_TRUE(InstallVolume(volume));
    AddCheckout(volume);
    AddVersion(volume, "cat", "sub", "app", "1.0", Info("App", ""));
    Program program(volume.Root());
    int main = program.WaitForWindow(kMain);
    ASSERT_GE(main, 0) << program.Log();
    ExpandAll(program, main);
    // The window goes before the package it shows, and nothing may be logged after these two
    // lines.
    const std::string last = "Destroying Object: PackageWindow\n"
                             "Destroying Object: Package\n";
    // Both rounds run in one program, so the second also shows that a closed package can be opened
    // again.
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Close button");
        int window = OpenPackageWindow(program, main, "App", "1.0");
        ASSERT_GE(window, 0) << program.Log();
        if (closeBox)
            program.Send("close " + std::to_string(window));
        else
            Press(program, window, "Close");
        ASSERT_TRUE(program.Idle());
        std::string raw;
        // The raw answer is kept for the failure message, to show which windows were still open.
        program.Send("windows", &raw);
        ASSERT_EQ(program.WindowId("Vorn Package: App 1.0"), -1) << raw;
        std::string log = program.Log();
        // If the log were shorter than the expected text, the unsigned subtraction below would
        // wrap and substr would throw.
        ASSERT_GE(log.size(), last.size());
        // Compares the very end of the log rather than searching it, since the first round has
        // already left the same two lines there.
        EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
    }
}
