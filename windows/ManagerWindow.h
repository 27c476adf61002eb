// The main window: the menu bar, the status line and the package list. It
// turns menu choices and list events into actions, and rebuilds the list on
// request.
#pragma once

#include <Window.h>

class BMenuBar;
class BMenuItem;
class PackageWindow;

class ManagerWindow : public BWindow
{
public:
    ManagerWindow(BRect frame, const char* title);
    ~ManagerWindow() override;

    status_t Init();
    void BuildMenus();
    void BuildView();

    void MessageReceived(BMessage* message) override;
    // Closing the main window ends the application.
    bool QuitRequested() override;

    // Opens a package window for the selected version row; null when no
    // window was opened.
    PackageWindow* DoPackageWindow();

    BMenuBar* menuBar;

private:
    void UpdatePackageMenu();
    void RebuildPackageList();
    void UpdateCVSItems();
    void ShowPage(char sessionType, const char* pageName);
    void SetItem(uint32 what, bool enabled, char shortcut);
};
