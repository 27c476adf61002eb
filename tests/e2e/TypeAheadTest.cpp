// Type-ahead find in the main window's package list, typed through the
// remote control's keys: the row it selects, the branches it opens, the
// bell when nothing matches, and the Package menu that follows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Fixture.h"
#include "Program.h"
#include "TestVolume.h"

using namespace vorn::test;
using display::JsonValue;

namespace {

// The selected row as "LEVEL NAME", with whether it is shown.
struct Selected
{
    std::string row;
    bool shown = false;
};

Selected SelectedRow(Program& program, int window)
{
    JsonValue list = program.Send("list " + std::to_string(window));
    int64 index = list["selection"].AsInt();
    if (index < 0 || size_t(index) >= list["rows"].Size())
        return {"none", false};
    const JsonValue& row = list["rows"][size_t(index)];
    return {std::to_string(row["level"].AsInt()) + " " + row["cells"][2].AsString(),
            row["shown"].AsBool()};
}

// The state of a Package menu item: "on B", "off " and so on.
std::string PackageItem(Program& program, int window, const std::string& label)
{
    JsonValue menus = program.Send("menus " + std::to_string(window))["menus"];
    for (size_t m = 0; m < menus.Size(); m++) {
        if (menus[m]["label"].AsString() != "Package")
            continue;
        for (size_t i = 0; i < menus[m]["items"].Size(); i++) {
            const JsonValue& item = menus[m]["items"][i];
            if (item["label"].AsString() == label)
                return std::string(item["enabled"].AsBool() ? "on " : "off ") +
                       item["shortcut"].AsString();
        }
    }
    return "missing";
}

} // namespace

TEST(TypeAhead, KeysFindRowsByTheirFirstLetters)
{
    TestVolume volume;
    ASSERT_TRUE(InstallVolume(volume));
    AddCheckout(volume);
    auto info = [](const std::string& name, const std::string& extra = "") {
        return "PARSER_VERSION = 1.0\nPACKAGE_DISPLAY_NAME = " + name + "\n" + extra;
    };
    // Directories may list in any order, so the cases rely only on what
    // holds in every order: a parent comes before its rows, and the names
    // typed are unique unless the case says otherwise. Tables and Tally
    // are the only rows that begin with "t".
    AddVersion(volume, "Games", "Arcade", "blaster", "1.0", info("Blaster"));
    AddVersion(volume, "Games", "Puzzle", "cubes", "2.1", info("Cubes"));
    AddVersion(volume, "Graphics", "Viewers", "glance", "0.9", info("Glance"));
    AddVersion(volume, "Utilities", "Search", "grepper", "1.5",
               info("Grepper", "X86_BIN_URL = http://example.com/pub/g.zip\n"));
    volume.WriteFile("/boot/vorn/distfiles/Utilities/Search/grepper/g.zip", "zip");
    AddVersion(volume, "Office", "Tables", "tally", "3.0", info("Tally"));

    Program p(volume.Root());
    int w = p.WaitForWindow("Vorn Package Manager");
    ASSERT_GE(w, 0) << p.Log();
    std::string id = std::to_string(w);
    ASSERT_EQ(ShownRows(p, w).size(), 4u);
    // A click below the rows gives the list the focus and selects nothing.
    p.Send("click " + id + " 100 " + std::to_string(RowY(6)));
    ASSERT_TRUE(p.Idle());

    const char* const kInfo = "Package Information ...";
    // Run one after the other; "pause" waits longer than a search lasts.
    // Each case starts a search of its own (Escape ends the one before).
    struct Case
    {
        const char* name;
        std::vector<std::string> keys;
        const char* selected;
        int beeps;
        const char* item; // a Package menu item and its state afterwards
        const char* state;
    } cases[] = {
        {"the first letter, nothing selected", {"u"}, "0 Utilities", 0, kInfo, "off I"},
        {"two letters, in either case", {"G", "a"}, "0 Games", 0, kInfo, "off I"},
        {"a match two collapsed levels down", {"g", "r", "e"}, "2 Grepper", 0, kInfo, "off I"},
        {"a version row drives the Package menu",
         {"1", ".", "5"},
         "3 1.5",
         0,
         "Install Binary ...",
         "on B"},
        {"a third level", {"t", "a", "l"}, "2 Tally", 0, kInfo, "off I"},
        {"the search starts at the selected row", {"t", "a"}, "2 Tally", 0, kInfo, "off I"},
        {"wrapping round past the end", {"3", "pause", "t"}, "1 Tables", 0, kInfo, "off I"},
        {"a pause starts a new search", {"t", "pause", "o"}, "0 Office", 0, kInfo, "off I"},
        {"no match: the selection stays, one bell", {"q"}, "0 Office", 1, kInfo, "off I"},
        {"Backspace takes the last letter back",
         {"g", "x", "Backspace", "l"},
         "2 Glance",
         1,
         kInfo,
         "off I"},
        {"Escape ends the search", {"0", "Escape", "2"}, "3 2.1", 0, kInfo, "on I"},
        {"a key with the command key is a shortcut", {"i command"}, "3 2.1", 0, kInfo, "on I"},
        {"the arrows keep their meaning", {"o", "Down"}, "1 Tables", 0, kInfo, "off I"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.Send("key " + id + " Escape");
        int beeps = int(p.Send("beeps")["beeps"].AsInt());
        for (const std::string& key : c.keys) {
            if (key == "pause") {
                ASSERT_TRUE(p.Idle());
                std::this_thread::sleep_for(std::chrono::milliseconds(1200));
                continue;
            }
            ASSERT_TRUE(p.Send("key " + id + " " + key)["ok"].AsBool()) << key;
        }
        ASSERT_TRUE(p.Idle());
        Selected now = SelectedRow(p, w);
        EXPECT_EQ(now.row, c.selected);
        EXPECT_TRUE(now.shown) << "its collapsed parents are opened";
        EXPECT_EQ(int(p.Send("beeps")["beeps"].AsInt()) - beeps, c.beeps);
        EXPECT_EQ(PackageItem(p, w, c.item), c.state);
    }
    // The shortcut opened the selected version's window.
    EXPECT_GE(p.WaitForWindow("Vorn Package: Cubes 2.1"), 0) << p.Log();
    EXPECT_NE(p.Log().find("Creating Object: PackageWindow"), std::string::npos);
}
