// The preferences record and its defaults.
#include "Prefs.h"

#include <cstdio>
#include <cstring>

#include "utilfuncs.h"

// Fills the record with fixed defaults, which Init() leaves as they are: close flag 0, server 0
// and a zero-padded user name.
Prefs::Prefs()
{
    printf("Creating Object: Prefs\n");
    closeTerminal = 0;
    serverNumber = 0;
    memset(cvsUser, 0, sizeof cvsUser);
    copyText(cvsUser, "anoncvs");
}

Prefs::~Prefs()
{
    printf("Destroying Object: Prefs\n");
}

status_t Prefs::Init()
{
    printf("ERROR: Prefs::Init() not implemented\n");
    return B_OK;
}
