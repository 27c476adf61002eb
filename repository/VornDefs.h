// Definitions shared by every folder of the program: the system's own
// failure status and the exit status a start-up status becomes.
#pragma once

#include <SupportDefs.h>

// The system's own failure status: a bad session type, an unsupported
// description-file version, a bad component.
inline constexpr status_t VORN_ERROR = B_APP_ERROR_BASE;

// The exit status of the process for a start-up status. A process passes
// only the low 8 bits of its status on, and those of a failure can be 0
// (VORN_ERROR is 0x80002000): such a failure ends the process with 1, so
// that it is never taken for success.
constexpr int exitStatusFor(status_t status)
{
    if (status != B_OK && (status & 0xff) == 0)
        return 1;
    return status;
}
