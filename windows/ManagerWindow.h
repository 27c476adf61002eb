// The main window: the menu bar, the status line and the package list. It
// turns menu choices and list events into actions, and rebuilds the list on
// request.
#pragma once

#include <Window.h>

class BMenuBar;
class BMenuItem;
class BMessenger;
class PackageList;
class PackageWindow;
class Prefs;

// The CVS bookkeeping directories of a checked-out package tree.
inline constexpr const char* MANAGER_CVS_DIRECTORIES[] = {
    "/boot/vorn/packages/CVS",
    "/boot/vorn/scripts/CVS",
    "/boot/vorn/servers/CVS",
};
// True when all of them exist, that is when the tree is checked out; logs
// nothing.
bool HasCVSCheckout();

// What the prerequisite check found of cvs: the tool, and a checkout.
struct CVSState
{
    bool hasCVS;
    bool hasCVSDirectories;
};

namespace vorn {

// The background view, the package list and its seven columns, added to
// the window; nothing is scanned yet.
PackageList* BuildPackageList(BWindow* window);
// BuildPackageList, then the scan and the list's messages; the list made is
// stored in *list before the scan. Always 0.
status_t InitPackageListInto(BWindow* window, PackageList** list);

} // namespace vorn

class ManagerWindow : public BWindow
{
public:
    // The preferences are those of every session the window runs; they
    // must outlive the window. The CVS state enables the CVS menu items.
    ManagerWindow(BRect frame, const char* title, const Prefs& prefs, CVSState cvs);
    ~ManagerWindow() override;

    status_t Init();
    // Builds the package list into this window and scans the tree.
    status_t InitPackageList();
    void BuildMenus();
    void BuildView();

    void MessageReceived(BMessage* message) override;
    // Closing the main window ends the application.
    bool QuitRequested() override;

    // Opens a package window for the selected version row; null when no
    // window was opened. The window runs on its own once shown: opened,
    // when given, receives a messenger to it, the way to reach it.
    PackageWindow* DoPackageWindow(BMessenger* opened = nullptr);

    BMenuBar* menuBar;
    // Made by InitPackageList; a view of this window.
    PackageList* packageList;

private:
    void UpdatePackageMenu();
    void RebuildPackageList();
    void UpdateCVSItems();
    void ShowPage(char sessionType, const char* pageName);
    void SetItem(uint32 what, bool enabled, char shortcut);

    const Prefs& prefs;
    const CVSState cvs;
};
