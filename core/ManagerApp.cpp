// The application object: start-up order, prerequisite check, preferences
// and the application-level commands.
#include "ManagerApp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <malloc.h>

#include <Beep.h>
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <OS.h>

#include "DoTerminal.h"
#include "ManagerMessages.h"
#include "ManagerWindow.h"
#include "PackageList.h"
#include "Prefs.h"
#include "PrefsWindow.h"

namespace {

const char* const kSignature = "application/x-vnd.Tolvik-VornManager";
const char* const kRootDirectory = "/boot/vorn";
const char* const kFirstInstallMarker = "/boot/vorn/config/_firstinstall_";

// The journal a CVS Get or Update writes before it swaps the modules
// packages, scripts and servers into /boot/vorn (servers/0/server.sh).
const char* const kSwapJournal = "/boot/vorn/tmp/cvs-swap";
const char* const kSwappedModules[] = {"packages", "scripts", "servers"};
// The lock a CVS Get or Update holds from its start to its end.
const char* const kCVSLock = "/boot/vorn/tmp/.cvs-lock";
// A journal is there while its Get or Update swaps, which takes moments
// (the checkout before it and the clean-up after it are outside); start-up
// waits that long for the swap to end before it leaves the modules alone.
constexpr bigtime_t kSwapWait = 3000000;
constexpr bigtime_t kSwapWaitStep = 20000;

// Takes the CVS lock for the restore below, waiting a bounded time for a
// running Get or Update to finish its swap. False when the modules must be
// left alone: the swap's owner still holds the lock after the wait (it
// finishes the swap, or the next Get or Update completes its journal), or
// it finished meanwhile and took its journal away. A lock file that cannot
// be opened, or a file system without flock, is done without, as the
// scripts do.
bool LockForRestore(BFile& lock)
{
    if (lock.SetTo(kCVSLock, B_WRITE_ONLY | B_CREATE_FILE | B_OPEN_AT_END) != B_OK)
        return true;
    bigtime_t deadline = system_time() + kSwapWait;
    while (lock.Lock() == B_BUSY) {
        if (!BEntry(kSwapJournal).Exists())
            return false;
        if (system_time() >= deadline) {
            printf("CheckPrereqs: a CVS Get or Update holds %s; its swap in %s is left to it\n",
                   kCVSLock, kSwapJournal);
            return false;
        }
        snooze(kSwapWaitStep);
    }
    return true;
}

// Where the file system cannot exchange two folders in one step, the swap
// moves the old copy of a module aside and then the new one in; killed in
// between, the module is missing, and with servers the very scripts that
// would finish the swap. A missing module is put back from the staging
// folder the journal names: the new copy when it is there, else the old
// one. The next Get or Update finishes the rest from the journal. The
// restore holds the CVS lock, so it never runs under a swap still going on.
void RestoreSwappedModules()
{
    // Without a journal, the usual start, this open is all it costs.
    BFile journal(kSwapJournal, B_READ_ONLY);
    if (journal.InitCheck() != B_OK)
        return;
    BFile lock;
    if (!LockForRestore(lock))
        return;
    // The journal as it is under the lock: a swap that ended meanwhile
    // took it away.
    if (journal.SetTo(kSwapJournal, B_READ_ONLY) != B_OK)
        return;
    char text[4096];
    ssize_t length = journal.Read(text, sizeof(text) - 1);
    if (length <= 0)
        return;
    text[length] = '\0';
    // "stage NAME" on the first line, NAME a folder of /boot/vorn/tmp.
    std::string stage;
    if (strncmp(text, "stage ", 6) == 0)
        stage.assign(text + 6, strcspn(text + 6, "\n"));
    bool named = stage.rfind("get.", 0) == 0 || stage.rfind("update.", 0) == 0;
    if (!named || stage.find('/') != std::string::npos)
        return;
    for (const char* module : kSwappedModules) {
        std::string place = std::string(kRootDirectory) + "/" + module;
        BEntry entry(place.c_str());
        if (entry.Exists())
            continue;
        std::string staged = std::string("/boot/vorn/tmp/") + stage + "/";
        for (const char* copy : {"", "old-"}) {
            BEntry from((staged + copy + module).c_str());
            if (from.IsDirectory() && from.Rename(place.c_str()) == B_OK) {
                printf("CheckPrereqs: moved the %s copy of %s back into place from %s\n",
                       copy[0] ? "old" : "new", place.c_str(), kSwapJournal);
                break;
            }
        }
    }
}

} // namespace

void UseOneMallocArena()
{
    mallopt(M_ARENA_MAX, 1);
}

ManagerApp::ManagerApp() : BApplication(kSignature)
{
    printf("Creating Object: ManagerApp\n");
    prefs = nullptr;
    managerWindow = nullptr;
    packageList = nullptr;
    hasRootDirectory = false;
    hasCVSDirectories = false;
    isFirstInstall = false;
    hasTerminal = false;
    hasCVS = false;
    hasSSH = false;
    hasWget = false;
    hasZip = false;
    hasUnzip = false;
    hasPerl = false;
}

ManagerApp::~ManagerApp()
{
    printf("Destroying Object: ManagerApp\n");
    // The list belongs to the main window and goes with it; only a window
    // still there has its rows wiped, under its lock.
    if (managerWindowMessenger.LockTarget()) {
        BLooper* looper = nullptr;
        managerWindowMessenger.Target(&looper);
        if (auto* window = dynamic_cast<ManagerWindow*>(looper); window && window->packageList)
            window->packageList->Wipe();
        looper->Unlock();
    }
    delete prefs;
}

status_t ManagerApp::Init()
{
    status_t status = CheckPrereqs();
    if (status != B_OK)
        return status;
    status = InitPrefs();
    if (status != B_OK)
        return status;

    // The first-install script runs to its end before any window exists; its
    // failure fails start-up, but only after the main window was made.
    status = B_OK;
    if (isFirstInstall)
        status = DoTerminal(TERMINALSESSION_FIRSTINSTALL, nullptr, *prefs);
    DoManagerWindow();
    return status;
}

status_t ManagerApp::CheckPrereqs()
{
    BDirectory* directory = new BDirectory();
    BFile* file = new BFile();

    // The tree root; a missing one is created, nothing here ends start-up.
    status_t status = directory->SetTo(kRootDirectory);
    if (status == B_OK) {
        printf("CheckPrereqs: found %s\n", kRootDirectory);
        hasRootDirectory = true;
    } else if (status == B_ENTRY_NOT_FOUND) {
        status = create_directory(kRootDirectory, 0775);
        if (status == B_OK) {
            printf("CheckPrereqs: created %s\n", kRootDirectory);
            hasRootDirectory = true;
        } else {
            printf("ERROR: could not find/create %s\n", kRootDirectory);
        }
    } else {
        printf("ERROR: unknown error finding %s\n", kRootDirectory);
    }

    if (hasRootDirectory)
        RestoreSwappedModules();

    // The CVS bookkeeping directories, up to the first missing one.
    for (const char* path : MANAGER_CVS_DIRECTORIES) {
        status = directory->SetTo(path);
        if (status != B_OK) {
            printf("ERROR: did not find %s\n", path);
            hasCVSDirectories = false;
            break;
        }
        printf("CheckPrereqs: found %s\n", path);
        hasCVSDirectories = true;
    }
    if (hasCVSDirectories)
        printf("CheckPrereqs: found all CVS directories\n");
    else
        printf("ERROR: could not find all CVS directories\n");

    // The first-install marker is only tested; its script removes it.
    if (file->SetTo(kFirstInstallMarker, B_READ_ONLY) == B_OK) {
        printf("CheckPrereqs: found %s\n", kFirstInstallMarker);
        printf("\t(that means this is the first run after an install, or that previous "
               "failed)\n");
        isFirstInstall = true;
    }

    // The required tools, up to the first missing one; only these are fatal.
    struct Tool
    {
        const char* path;
        bool* flag;
    };
    const Tool tools[] = {
        {"/boot/beos/apps/Terminal", &hasTerminal},
        {"/boot/beos/bin/cvs", &hasCVS},
        {"/boot/beos/bin/ssh", &hasSSH},
        {"/boot/beos/bin/wget", &hasWget},
        {"/boot/beos/bin/zip", &hasZip},
        {"/boot/beos/bin/unzip", &hasUnzip},
        {"/boot/beos/bin/perl", &hasPerl},
    };
    status = B_OK;
    for (const Tool& tool : tools) {
        status = file->SetTo(tool.path, B_READ_ONLY);
        if (status != B_OK) {
            printf("ERROR: could not find %s\n", tool.path);
            break;
        }
        printf("CheckPrereqs: found %s\n", tool.path);
        *tool.flag = true;
    }

    delete directory;
    delete file;
    return status;
}

status_t ManagerApp::InitPrefs()
{
    prefs = new Prefs();
    return prefs->Init();
}

void ManagerApp::DoManagerWindow()
{
    managerWindow = new ManagerWindow(BRect(25, 50, 645, 568), "Vorn Package Manager", *prefs,
                                      {hasCVS, hasCVSDirectories});
    managerWindowMessenger = BMessenger(managerWindow);
    if (managerWindow->Init() != B_OK) {
        beep();
        printf("ERROR: ManagerWindow::Init() failed\n");
        return;
    }
    InitPackageList(managerWindow);
    managerWindow->Show();
}

status_t ManagerApp::InitPackageList(ManagerWindow* window)
{
    status_t status = window->InitPackageList();
    packageList = window->packageList;
    return status;
}

void ManagerApp::DoPrefsWindow()
{
    PrefsWindow* window = new PrefsWindow(BRect(25, 25, 275, 125), "Vorn Package Preferences");
    if (window->Init() == B_OK) {
        window->Show();
    } else {
        beep();
        printf("ERROR: PrefsWindow::Init() failed\n");
    }
}

// Each command blocks this loop until its session ends; what is posted
// meanwhile waits in the queue. A session's status is not looked at.
void ManagerApp::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case MSG_NEW_TERMINAL:
        DoTerminal(TERMINALSESSION_SUBSHELL, nullptr, *prefs);
        break;
    case MSG_CVS_GET:
        DoTerminal(TERMINALSESSION_CVS_GET, nullptr, *prefs);
        managerWindowMessenger.SendMessage(MSG_REBUILD_LIST);
        break;
    case MSG_CVS_UPDATE:
        DoTerminal(TERMINALSESSION_CVS_UPDATE, nullptr, *prefs);
        managerWindowMessenger.SendMessage(MSG_REBUILD_LIST);
        break;
    case MSG_BUILD_BEMENU:
        DoTerminal(TERMINALSESSION_BUILD_BEMENU, nullptr, *prefs);
        break;
    default:
        BApplication::MessageReceived(message);
        break;
    }
}
