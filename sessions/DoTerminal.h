// The one entry point for running a terminal session.
#pragma once

#include "TerminalSession.h"

// Runs one session to its end on the calling thread: builds the command line
// of the type, starts it and waits. 0 when the program was started and ended
// with exit value 0.
status_t DoTerminal(char sessionType, void* argument, const Prefs& prefs);
