// Boot volumes for tests of the whole program: a volume laid out by the
// installer, a checkout of the package tree written by hand, and the demo.
#pragma once

#include <string>
#include <vector>

#include "Program.h"
#include "TestVolume.h"

namespace vorn::test {

// Lays out the volume with tools/install-volume; false when that failed.
bool InstallVolume(const TestVolume& volume);
// Lays out the demo volume (tools/demo-volume) and runs its first install,
// as a user's first start would; the package tree is not checked out.
bool DemoVolume(const TestVolume& volume);
// The demo volume with the package tree checked out, as CVS Get would.
bool CheckedOutDemoVolume(const TestVolume& volume);

// The demo volume's repository served over pserver on loopback
// (tools/cvs-server) while this lives; server 0 names it.
class DemoServer
{
public:
    explicit DemoServer(const TestVolume& volume);
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;
    bool Started() const { return started; }

private:
    std::string root;
    bool started = false;
};

// The CVS bookkeeping directories the start-up looks for.
void AddCheckout(const TestVolume& volume);
// A version directory with the given description file.
void AddVersion(const TestVolume& volume, const std::string& category,
                const std::string& subCategory, const std::string& app, const std::string& version,
                const std::string& info);

// The main window's package list through the remote control.
// A shown row: its index in the whole list, its level, its name and
// whether it is open.
struct ShownRow
{
    size_t index;
    int level;
    std::string name;
    bool expanded;
};
// The shown rows, in order.
std::vector<ShownRow> ListRows(Program& program, int window);
// The shown rows, each "LEVEL NAME".
std::vector<std::string> ShownRows(Program& program, int window);
// The y of a shown row in the window: rows are 20 pixels high below the
// list's header.
int RowY(int shownIndex);
// Opens every row: selects each shown row in turn and presses Right.
void ExpandAll(Program& program, int window);
// Opens the rows of a path, each "LEVEL NAME", top down; false when one
// is not shown.
bool ExpandPath(Program& program, int window, const std::vector<std::string>& path);
// Clicks (clicks times) the shown row "LEVEL NAME"; false if there is none.
bool SelectRow(Program& program, int window, const std::string& row, int clicks = 1);
// Opens the package window of a version (its application row's name and
// its version) by double-clicking it; the window's id, or -1.
int OpenPackageWindow(Program& program, int window, const std::string& app,
                      const std::string& version);

} // namespace vorn::test
