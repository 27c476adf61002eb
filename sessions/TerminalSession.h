// A terminal session: one command line that starts the Terminal (or the
// browser) with a script of the package tree, and the wait for its end.
#pragma once

#include <OS.h>
#include <SupportDefs.h>

#include "SessionTypes.h"

class Package;
class Prefs;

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
