// A terminal session: one command line that starts the Terminal (or the
// browser) with a script of the package tree, and the wait for its end.
#pragma once

#include <OS.h>
#include <SupportDefs.h>

class Package;
class Prefs;

enum : char
{
    TERMINALSESSION_SUBSHELL = 1,
    TERMINALSESSION_FIRSTINSTALL = 2,
    TERMINALSESSION_CVS_GET = 3,
    TERMINALSESSION_CVS_UPDATE = 4,
    TERMINALSESSION_INSTALL_BIN = 5,
    TERMINALSESSION_REMOVE_BIN = 6,
    TERMINALSESSION_UPGRADE_BIN = 7,
    TERMINALSESSION_INSTALL_SRC = 8,
    TERMINALSESSION_REMOVE_SRC = 9,
    TERMINALSESSION_UPGRADE_SRC = 10,
    TERMINALSESSION_INSTALL_DOC = 11,
    TERMINALSESSION_REMOVE_DOC = 12,
    TERMINALSESSION_UPGRADE_DOC = 13,
    TERMINALSESSION_BUILD_BEMENU = 14,
    TERMINALSESSION_ABOUT_SYSTEM = 15,
    TERMINALSESSION_ABOUT_MANAGER = 16,
    TERMINALSESSION_ABOUT_DEVELOPERS = 17,
    TERMINALSESSION_HELP = 18,
};

class TerminalSession
{
public:
    TerminalSession();
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Records the type and the argument object (the Package of the package
    // types) and builds argc and argv; the preferences give the close word,
    // the CVS server and the CVS user.
    status_t Init(char initType, void* argument, const Prefs& prefs);
    // Starts argv and waits for its end; returns the program's exit value.
    status_t Exec();

    char sessionType;
    Package* package;
    int32 argc;
    char** argv;
    thread_id thread;
    status_t exitValue;

private:
    void BuildArguments(const char* const* arguments, int32 count);
    void ReleaseArguments();
};
