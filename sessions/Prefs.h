// The preferences record: built-in defaults that nothing changes yet.
#pragma once

#include <SupportDefs.h>

class Prefs
{
public:
    Prefs();
    ~Prefs();

    // Loading stored preferences is not implemented; the defaults stand.
    status_t Init();

    // Non-zero: Terminal scripts are told "CLOSE", else "STAYOPEN".
    char closeTerminal;
    // The CVS server directory /boot/vorn/servers/<digit> used for get and
    // update, 0 to 9.
    char serverNumber;
    char cvsUser[50];
};
