// The application object: start-up, the prerequisite check and the four
// application-level commands. Other parts read its members through be_app.
#pragma once

#include <Application.h>
#include <Message.h>
#include <Messenger.h>

class ManagerWindow;
class PackageList;
class Prefs;

class ManagerApp : public BApplication
{
public:
    ManagerApp();
    ~ManagerApp() override;

    // The start-up sequence; 0 on success, else the status that ends it.
    status_t Init();
    // Tests the tree root (creating it when missing), the CVS directories,
    // the first-install marker and the required tools; returns 0 or the
    // open status of the first missing tool.
    status_t CheckPrereqs();
    // True when the three CVS bookkeeping directories all exist, that is
    // when the package tree is checked out. Tests only; logs nothing.
    static bool HasCVSCheckout();
    status_t InitPrefs();
    // Builds the package list into the main window and scans the tree.
    status_t InitPackageList(ManagerWindow* window);
    void DoManagerWindow();
    void DoPrefsWindow();

    void MessageReceived(BMessage* message) override;

    Prefs* prefs;
    ManagerWindow* managerWindow;
    PackageList* packageList;
    bool hasRootDirectory;
    bool hasCVSDirectories;
    bool isFirstInstall;
    bool hasTerminal;
    bool hasCVS;
    bool hasSSH;
    bool hasWget;
    bool hasZip;
    bool hasUnzip;
    bool hasPerl;

    // The main window's address, set with managerWindow before the window
    // runs. The application posts to the window only through it: that is
    // safe after the window has closed, while the pointer is cleared by
    // the window's own thread.
    BMessenger managerWindowMessenger;
};
