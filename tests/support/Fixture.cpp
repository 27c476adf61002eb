// Boot volumes for tests of the whole program.
#include "Fixture.h"

#include <fstream>

#include <Json.h>
#include <vector>

using display::JsonValue;

namespace vorn::test {

// True only if the tool exits with 0; its output is collected and dropped.
bool InstallVolume(const TestVolume& volume)
{
    std::string output;
    return RunProgram({std::string(VORN_SOURCE_DIR) + "/tools/install-volume", volume.Root()},
                      &output) == 0;
}

bool DemoVolume(const TestVolume& volume)
{
    std::string output;
    const std::string& root = volume.Root();
    // demo-volume refuses a folder that exists, so it makes one below.
    if (RunProgram({std::string(VORN_SOURCE_DIR) + "/tools/demo-volume", root + "/demo"},
                   &output) != 0)
        return false;
    // The steps are chained with &&, so the first failure ends the script. A dot file in demo
    // would be missed by the pattern, and rmdir would then fail before the install script runs.
    std::string script = "cd '" + root + "' && mv demo/* . && rmdir demo && " +
                         "VORN_BOOT_VOLUME='" + root + "' perl vorn/scripts/firstinstall.pl CLOSE";
    return RunProgram({"sh", "-c", script}, &output, 120) == 0;
}

// The demo volume must be in place first, because get.sh is run from inside it by a relative path.
bool CheckedOutDemoVolume(const TestVolume& volume)
{
    if (!DemoVolume(volume))
        return false;
    std::string output;
    std::string script = "cd '" + volume.Root() + "' && VORN_BOOT_VOLUME='" + volume.Root() +
                         "' sh vorn/servers/0/get.sh anoncvs CLOSE";
    return RunProgram({"sh", "-c", script}, &output, 120) == 0;
}

DemoServer::DemoServer(const TestVolume& volume) : root(volume.Root())
{
    std::string output;
    // Remembers whether the start worked, so that the destructor stops only a server that this
    // object started.
    started = RunProgram({std::string(VORN_SOURCE_DIR) + "/tools/cvs-server", "start", root},
                         &output) == 0;
}

DemoServer::~DemoServer()
{
    std::string output;
    if (started)
        RunProgram({std::string(VORN_SOURCE_DIR) + "/tools/cvs-server", "stop", root}, &output);
}

// Makes just the three CVS folders, with no files in them.
void AddCheckout(const TestVolume& volume)
{
    volume.MakeDirectory("/boot/vorn/packages/CVS");
    volume.MakeDirectory("/boot/vorn/scripts/CVS");
    volume.MakeDirectory("/boot/vorn/servers/CVS");
}

// "Games", "Arcade", "blaster" and "1.0" give /boot/vorn/packages/Games/Arcade/blaster/1.0/info.
// The app is the folder's name; the name a test looks for in the list can differ, as it is set by
// PACKAGE_DISPLAY_NAME in the info text.
void AddVersion(const TestVolume& volume, const std::string& category,
                const std::string& subCategory, const std::string& app, const std::string& version,
                const std::string& info)
{
    volume.WriteFile("/boot/vorn/packages/" + category + "/" + subCategory + "/" + app + "/" +
                         version + "/info",
                     info);
}

std::vector<ShownRow> ListRows(Program& program, int window)
{
    std::vector<ShownRow> shown;
    JsonValue list = program.Send("list " + std::to_string(window))["rows"];
    for (size_t i = 0; i < list.Size(); i++) {
        if (list[i]["shown"].AsBool())
            shown.push_back({i, int(list[i]["level"].AsInt()), list[i]["cells"][2].AsString(),
                             list[i]["expanded"].AsBool()});
    }
    return shown;
}

// Each row reads "LEVEL NAME", such as "2 Grepper". The place in the result is the shown index
// that RowY() expects.
std::vector<std::string> ShownRows(Program& program, int window)
{
    std::vector<std::string> rows;
    for (const ShownRow& row : ListRows(program, window))
        rows.push_back(std::to_string(row.level) + " " + row.name);
    return rows;
}

// The first row is clicked at 60 and each further one 20 lower, so RowY(6) is 180. This holds only
// while the list is not scrolled.
int RowY(int shownIndex)
{
    return 60 + 20 * shownIndex;
}

void ExpandAll(Program& program, int window)
{
    std::string id = std::to_string(window);
    program.Send("click " + id + " 100 " + std::to_string(RowY(0)));
    // The total includes rows still hidden, so there are enough passes to reach the last one.
    // Right opens the selected row, and Down then moves to the next shown row, which is the first
    // child if one was just opened.
    size_t total = program.Send("list " + id)["rows"].Size();
    for (size_t i = 0; i < total; i++) {
        program.Send("key " + id + " Right");
        program.Send("key " + id + " Down");
    }
    program.Idle();
}

// Only shown rows are found, so a row under a collapsed parent gives false. If two shown rows read
// the same, the upper one is clicked.
bool SelectRow(Program& program, int window, const std::string& row, int clicks)
{
    std::vector<std::string> rows = ShownRows(program, window);
    for (size_t i = 0; i < rows.size(); i++) {
        if (rows[i] == row) {
            program.Send("click " + std::to_string(window) + " 100 " +
                         std::to_string(RowY(int(i))) + " 1 " + std::to_string(clicks));
            return program.Idle();
        }
    }
    return false;
}

// The path runs from the outside in: {"0 Games", "1 Arcade", "2 Blaster"} brings the versions of
// Blaster into view. If a step fails, the rows opened before it stay open; an empty path gives
// true.
bool ExpandPath(Program& program, int window, const std::vector<std::string>& path)
{
    for (const std::string& row : path) {
        if (!SelectRow(program, window, row))
            return false;
        program.Send("key " + std::to_string(window) + " Right");
        // The key is only queued: the next row shows once it is handled.
        if (!program.Idle())
            return false;
    }
    return true;
}

// Looks for the version below its app's row and not in the whole list, since several apps can have
// a row such as "3 1.0". The app must already be expanded, or the result is -1.
int OpenPackageWindow(Program& program, int window, const std::string& app,
                      const std::string& version)
{
    std::vector<std::string> rows = ShownRows(program, window);
    for (size_t i = 0; i + 1 < rows.size(); i++) {
        if (rows[i] != "2 " + app)
            continue;
        // The app's versions are the unbroken run of level 3 rows after it; the first row of
        // another level ends the search.
        for (size_t j = i + 1; j < rows.size() && rows[j].rfind("3 ", 0) == 0; j++) {
            if (rows[j] == "3 " + version) {
                program.Send("click " + std::to_string(window) + " 100 " +
                             std::to_string(RowY(int(j))) + " 1 2");
                return program.WaitForWindow("Vorn Package: " + app + " " + version);
            }
        }
    }
    return -1;
}

} // namespace vorn::test
