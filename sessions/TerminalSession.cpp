// The command line of every session type, the launch and the wait.
#include "DoTerminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <Beep.h>
#include <Image.h>

#include "Components.h"
#include "Package.h"
#include "Prefs.h"
#include "VornDefs.h"
#include "utilfuncs.h"

// Turns a session type into an argument vector, launches it and blocks the calling thread until
// the launched program ends. DoTerminal() drives one session: Init(), then Exec() only if Init()
// gave B_OK, then the delete. Init() picks the words for the type and BuildArguments() stores them
// in argv, which the session owns until ReleaseArguments() frees it. Exec() uses that vector up,
// so each launch needs its own Init(). Launch errors, wait errors and the program's exit value all
// come back through the same status_t.
extern char** environ;

namespace {

// The first word of a command line is the program that is launched: the Terminal or the browser.
// The Perl and shell paths come later in the line, as the command the Terminal is to run.
const char kTerminal[] = "/boot/beos/apps/Terminal";
const char kBrowser[] = "/boot/beos/apps/NetPositive";
const char kPerl[] = "/boot/beos/bin/perl";
const char kShell[] = "/boot/beos/bin/sh";
// The last word of the install and remove command lines; never copied.
const char kNo[] = "NO";

} // namespace

// Type 0 lies outside the valid range and marks a session without a successful Init(), which
// Exec() refuses. The null argv lets ReleaseArguments() run before anything was built.
TerminalSession::TerminalSession()
    : sessionType(0), package(nullptr), argc(0), argv(nullptr), thread(-1), exitValue(0)
{
    printf("Creating Object: TerminalSession\n");
}

TerminalSession::~TerminalSession()
{
    ReleaseArguments();
    printf("Destroying Object: TerminalSession\n");
}

// Copies the words because callers pass arrays and text buffers on their own stack, which are gone
// by the time Exec() runs. The count leaves out the closing null pointer.
void TerminalSession::BuildArguments(const char* const* arguments, int32 count)
{
    // Frees the vector of an earlier Init(); this has to come before argc changes, since the
    // release loop counts with the old argc.
    ReleaseArguments();
    argc = count;
    argv = new char*[size_t(count) + 1];
    for (int32 i = 0; i < count; i++) {
        // The final "NO" of the package command lines is the constant text;
        // every other argument is a private copy for this launch.
        argv[i] = arguments[i] == kNo ? const_cast<char*>(kNo) : strdup(arguments[i]);
    }
    argv[count] = nullptr;
}

// Can be called repeatedly: BuildArguments(), Exec() and the destructor all call it, and the null
// argv left behind turns a further call into a no-op.
void TerminalSession::ReleaseArguments()
{
    if (!argv)
        return;
    for (int32 i = 0; i < argc; i++) {
        // Compares addresses, not text: a package field that happens to read "NO" is a strdup copy
        // and is still freed.
        if (argv[i] != kNo)
            free(argv[i]);
    }
    delete[] argv;
    argv = nullptr;
}

status_t TerminalSession::Init(char initType, void* argument, const Prefs& prefs)
{
    if (initType < TERMINALSESSION_SUBSHELL || initType > TERMINALSESSION_HELP) {
        beep();
        printf("ERROR: TerminalSession::Init() called with bad initType: %c\n", initType);
        return VORN_ERROR;
    }

    bool packageType =
        initType >= TERMINALSESSION_INSTALL_BIN && initType <= TERMINALSESSION_UPGRADE_DOC;
    if (packageType && !argument) {
        // A package command line cannot be built without its record.
        beep();
        printf("ERROR: TerminalSession::Init() called without a package\n");
        return VORN_ERROR;
    }
    sessionType = initType;
    package = packageType ? static_cast<Package*>(argument) : nullptr;

    const char* closeWord = prefs.closeTerminal ? "CLOSE" : "STAYOPEN";

    switch (initType) {
    case TERMINALSESSION_SUBSHELL: {
        const char* args[] = {kTerminal, "-t", "Vorn Manager: Sub-Shell"};
        BuildArguments(args, 3);
        break;
    }
    case TERMINALSESSION_FIRSTINSTALL: {
        const char* args[] = {kTerminal,
                              "-t",
                              "Vorn Manager: Vorn Manager firstinstall.pl script",
                              kPerl,
                              "/boot/vorn/scripts/firstinstall.pl",
                              closeWord};
        BuildArguments(args, 6);
        break;
    }
    case TERMINALSESSION_CVS_GET:
    case TERMINALSESSION_CVS_UPDATE: {
        char digit[8];
        num2str(prefs.serverNumber, digit);
        char script[256] = "/boot/vorn/servers/";
        appendText(script, digit);
        appendText(script, initType == TERMINALSESSION_CVS_GET ? "/get.sh" : "/update.sh");
        const char* title = initType == TERMINALSESSION_CVS_GET ? "Vorn Manager: CVS Get"
                                                                : "Vorn Manager: CVS Update";
        const char* args[] = {kTerminal, "-t", title, kShell, script, prefs.cvsUser, closeWord};
        BuildArguments(args, 7);
        break;
    }
    case TERMINALSESSION_INSTALL_BIN:
    case TERMINALSESSION_REMOVE_BIN:
    case TERMINALSESSION_INSTALL_SRC:
    case TERMINALSESSION_REMOVE_SRC:
    case TERMINALSESSION_INSTALL_DOC:
    case TERMINALSESSION_REMOVE_DOC: {
        const ComponentInfo* installs = FindComponent(&ComponentInfo::installSession, initType);
        bool install = installs != nullptr;
        const char* component =
            (installs ? installs : FindComponent(&ComponentInfo::removeSession, initType))->folder;

        char title[256] = "";
        appendText(title, install ? "Vorn Manager Install: " : "Vorn Manager Remove: ");
        appendText(title, package->packageDisplayName);
        appendText(title, " ");
        appendText(title, package->packageVersion);

        const char* args[] = {kTerminal,
                              "-t",
                              title,
                              kPerl,
                              install ? "/boot/vorn/scripts/install.pl"
                                      : "/boot/vorn/scripts/remove.pl",
                              "X86",
                              component,
                              package->category,
                              package->subCategory,
                              package->app,
                              package->version,
                              package->systemPackage == 1 ? "SYS" : "USER",
                              closeWord,
                              kNo};
        BuildArguments(args, 14);
        break;
    }
    case TERMINALSESSION_UPGRADE_BIN:
    case TERMINALSESSION_UPGRADE_SRC:
    case TERMINALSESSION_UPGRADE_DOC:
        printf("ERROR: TerminalSession::Init(TERMINALSESSION_UPGRADE_%s) not implemented\n",
               FindComponent(&ComponentInfo::upgradeSession, initType)->folder);
        break;
    case TERMINALSESSION_BUILD_BEMENU: {
        const char* args[] = {kTerminal,
                              "-t",
                              "Vorn Manager: Building Be Menu",
                              kPerl,
                              "/boot/vorn/scripts/make_bemenu.pl",
                              closeWord};
        BuildArguments(args, 6);
        break;
    }
    case TERMINALSESSION_ABOUT_SYSTEM:
    case TERMINALSESSION_ABOUT_MANAGER:
    case TERMINALSESSION_ABOUT_DEVELOPERS:
    case TERMINALSESSION_HELP: {
        static const char* const pages[] = {
            "/boot/beos/Errata/system/Vorn/Manager/vorn.html",
            "/boot/beos/Errata/system/Vorn/Manager/manager.html",
            "/boot/beos/Errata/system/Vorn/Manager/index.html",
            "/boot/beos/Errata/system/Vorn/Manager/help.html",
        };
        const char* args[] = {kBrowser, pages[initType - TERMINALSESSION_ABOUT_SYSTEM]};
        BuildArguments(args, 2);
        break;
    }
    }
    return B_OK;
}

status_t TerminalSession::Exec()
{
    if (sessionType == 0) {
        beep();
        printf("ERROR: TerminalSession::Exec() called with unintialized sessionType\n");
        return VORN_ERROR;
    }
    if (const ComponentInfo* upgrade = FindComponent(&ComponentInfo::upgradeSession, sessionType)) {
        printf("ERROR: TerminalSession::Exec(TERMINALSESSION_UPGRADE_%s) not implemented\n",
               upgrade->folder);
        return VORN_ERROR;
    }
    if (sessionType < TERMINALSESSION_SUBSHELL || sessionType > TERMINALSESSION_HELP || !argv) {
        beep();
        printf("ERROR: TerminalSession::Exec() called with bad sessionType: %c\n", sessionType);
        return VORN_ERROR;
    }

    printf("TerminalSession command line is: \"");
    for (int32 i = 0; i < argc; i++)
        printf(i == 0 ? "%s" : " %s", argv[i]);
    printf("\"\n");

    thread = load_image(argc, const_cast<const char**>(argv), const_cast<const char**>(environ));
    ReleaseArguments();
    if (thread < 0) {
        // Nothing was started, so there is nothing to wait for.
        exitValue = thread;
        return exitValue;
    }
    status_t waited = wait_for_thread(thread, &exitValue);
    if (waited != B_OK)
        exitValue = waited;
    return exitValue;
}

status_t DoTerminal(char sessionType, void* argument, const Prefs& prefs)
{
    TerminalSession* session = new TerminalSession();
    status_t status = session->Init(sessionType, argument, prefs);
    if (status != B_OK) {
        beep();
        printf("ERROR: terminalSession::Init() failed\n");
    } else {
        status = session->Exec();
        // Any non-zero exit value counts as failure too: a program that ends with 3 makes Exec()
        // return 3, which is beeped, logged and passed on to the caller.
        if (status != B_OK) {
            beep();
            printf("ERROR: terminalSession::Exec() failed\n");
        }
    }
    delete session;
    return status;
}
