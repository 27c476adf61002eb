// The real program on the hostile package tree of tools/hostile-tree: it
// starts within a time bound, shows the rows up to the first version that
// fails (the scan stops there), logs the scan's lines for every entry it
// meets, stays responsive, rebuilds the list and quits with status 0. A
// second run has every failing version taken out, so the scan meets the
// whole tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <Directory.h>
#include <Entry.h>

#include "Fixture.h"
#include "Package.h"
#include "Program.h"
#include "TestVolume.h"

namespace fs = std::filesystem;
using namespace vorn::test;
using display::JsonValue;

namespace {

const char kMain[] = "Vorn Package Manager";
const char kRoot[] = "/boot/vorn/packages";

// What the scan of the tree must come to, worked out entry by entry in the
// directories' own order: the rows ("LEVEL NAME", application rows with the
// display name of their last version) and the scan's own log lines in the
// order they are written. The walk stops at the first version whose record
// fails to initialise, as the scan does.
struct Expected
{
    std::vector<std::string> rows;
    std::vector<std::string> lines;
    std::string failing; // /boot path of the version the scan stops at
};

const char* const kLevelLine[] = {"Category (", " SubCategory (", "  App (", "   Version ("};
const char* const kDirName[] = {"categoryDir", "subCategoryDir", "appDir", "versionDir"};

bool Walk(const std::string& path, std::vector<std::string>& names, Expected& expected,
          size_t appRow)
{
    size_t level = names.size();
    BDirectory dir(path.c_str());
    BEntry entry;
    while (dir.GetNextEntry(&entry) == B_OK) {
        char name[B_FILE_NAME_LENGTH];
        entry.GetName(name);
        if (std::string(name) == "CVS")
            continue;
        std::string child = path + "/" + name;
        expected.lines.push_back(kLevelLine[level] + std::string(name) + "):\n");
        if (level < 3)
            expected.rows.push_back(std::to_string(level) + " " + name);
        BDirectory probe;
        status_t status = probe.SetTo(child.c_str());
        if (status != B_OK) {
            expected.lines.push_back(std::string("ERROR: PackageList::Init() cannot read ") +
                                     kDirName[level] + " (" + std::to_string(status) + ")\n");
            continue;
        }
        names.push_back(name);
        if (level < 3) {
            if (!Walk(child, names, expected, expected.rows.size() - 1))
                return false;
        } else {
            CaptureStdout quiet;
            Package package(names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str());
            status = package.Init();
            if (status != B_OK) {
                expected.lines.push_back("ERROR: PackageList::Init() cannot initialize package (" +
                                         std::to_string(status) + ")\n");
                expected.failing = child;
                return false;
            }
            expected.rows.push_back("3 " + names[3]);
            expected.rows[appRow] = "2 " + std::string(package.packageDisplayName);
        }
        names.pop_back();
    }
    return true;
}

Expected Expect()
{
    Expected expected;
    std::vector<std::string> names;
    Walk(kRoot, names, expected, 0);
    return expected;
}

// Every row of the main window's list, shown or not, as "LEVEL NAME".
std::vector<std::string> AllRows(Program& program, int window)
{
    std::vector<std::string> rows;
    JsonValue list = program.Send("list " + std::to_string(window))["rows"];
    for (size_t i = 0; i < list.Size(); i++)
        rows.push_back(std::to_string(list[i]["level"].AsInt()) + " " +
                       list[i]["cells"][2].AsString());
    return rows;
}

// True when the lines appear in the log in this order; else names the first
// one missing.
::testing::AssertionResult InOrder(const std::string& log, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = log.find(line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing, or out of order: " << line;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(HostileTreeProgram, ShowsWhatItCanAndStaysResponsive)
{
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "failing versions taken out" : "the tree as generated");
        TestVolume volume;
        ASSERT_TRUE(InstallVolume(volume));
        std::string output;
        ASSERT_EQ(RunProgram({VORN_SOURCE_DIR "/tools/hostile-tree", volume.Root()}, &output, 120),
                  0)
            << output;
        AddCheckout(volume);
        Expected expected = Expect();
        if (whole) {
            // Takes the failing versions out one by one (links as links).
            for (int i = 0; i < 100 && !expected.failing.empty(); i++) {
                std::error_code ignored;
                fs::remove_all(volume.Host(expected.failing), ignored);
                expected = Expect();
            }
            ASSERT_TRUE(expected.failing.empty()) << expected.failing;
        } else {
            ASSERT_FALSE(expected.failing.empty()) << "the hostile tree holds no failing version";
        }

        Program program(volume.Root());
        int main = program.WaitForWindow(kMain, 60000);
        ASSERT_GE(main, 0) << program.Log() << program.Errors();
        ASSERT_TRUE(program.Idle(20000));

        std::string log = program.Log();
        std::vector<std::string> lines = {
            "PackageList::Init(): searching for packages in /boot/vorn/packages\n"};
        lines.insert(lines.end(), expected.lines.begin(), expected.lines.end());
        if (!whole)
            lines.push_back("ERROR: PackageList::Init() failed\n");
        EXPECT_TRUE(InOrder(log, lines)) << log.substr(0, 20000);
        EXPECT_EQ(log.find("ERROR: PackageList::Init() failed\n") != std::string::npos, !whole);
        EXPECT_EQ(program.Send("beeps")["beeps"].AsInt(), whole ? 0 : 1);
        // Nothing below a CVS directory and nothing deeper than a version.
        EXPECT_EQ(log.find("(5):"), std::string::npos);
        EXPECT_EQ(AllRows(program, main), expected.rows);
        EXPECT_EQ(ShownRows(program, main).size(),
                  size_t(std::count_if(expected.rows.begin(), expected.rows.end(),
                                       [](const std::string& row) { return row[0] == '0'; })));
        JsonValue windows = program.Send("windows")["windows"];
        ASSERT_EQ(windows.Size(), 1u);
        EXPECT_EQ(windows[0]["title"].AsString(), kMain);

        // A rebuild through CVS Update scans the same tree again, rows as before.
        size_t before = program.Log().size();
        EXPECT_TRUE(
            program.Send("menu " + std::to_string(main) + " System \"CVS Update\"")["ok"].AsBool());
        ASSERT_TRUE(program.Idle(60000));
        std::string rebuilt = program.Log().substr(before);
        EXPECT_TRUE(InOrder(rebuilt, {"wiping packageList\n", "finished\n", lines[0]}));
        EXPECT_TRUE(InOrder(rebuilt, expected.lines));
        EXPECT_EQ(AllRows(program, main), expected.rows);

        program.Send("menu " + std::to_string(main) + " File Quit");
        EXPECT_EQ(program.WaitForExit(20000), 0) << program.Errors();
    }
}
