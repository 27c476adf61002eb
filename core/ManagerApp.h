// The application object: start-up, the prerequisite check and the four
// application-level commands. It hands the windows what they need (the
// preferences, what was found of cvs) and reaches them only by messenger.
#pragma once

#include <Application.h>
#include <Message.h>
#include <Messenger.h>

class ManagerWindow;
class PackageList;
class Prefs;

// Keeps every thread's allocations in one malloc arena; called first in
// main, before any thread starts. The start-up scan fills the list on the
// main thread and a rebuild on the main window's: with an arena per thread
// a rebuild would make its rows and their blocks of cell texts in a second
// arena while the first kept the pages of those it freed. What that buys,
// paired against a build without it (bench_all tables, 2027-01-04, 3
// rounds): after ten rebuilds more the peak is 2755 B a row at 10,000
// versions instead of 5411 B (spread 16 B and 9 B), and 2667 B instead of
// 5313 B at 100,000 (one round). It costs the scan a
// little on one and two threads (385 ms instead of 368, 240 instead of
// 214) and gains it on 15 (179 ms instead of 211). The scan's worker
// threads share the arena's lock for the storage objects of their records.
void UseOneMallocArena();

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
    status_t InitPrefs();
    // Builds the package list into the main window and scans the tree;
    // packageList is the list made.
    status_t InitPackageList(ManagerWindow* window);
    void DoManagerWindow();
    void DoPrefsWindow();

    void MessageReceived(BMessage* message) override;

    // Created by InitPrefs and deleted with the application; the windows
    // hold on to it.
    Prefs* prefs;
    // As created; they are not cleared when the window goes, so nothing
    // reaches the window through them once it runs.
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
    // safe after the window has closed.
    BMessenger managerWindowMessenger;
};
