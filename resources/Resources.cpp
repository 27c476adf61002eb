// The program's resources: its signature, launch flags, version and icons.
// Built into the program alone, so test programs and tools carry none.
#include <AppResources.h>

#include "VornManagerIcons.h"

namespace {

const vorn::AppResources kResources = {
    "application/x-vnd.Tolvik-VornManager",
    B_SINGLE_LAUNCH,
    {VORN_VERSION_MAJOR, VORN_VERSION_MIDDLE, VORN_VERSION_MINOR, B_APPV_ALPHA,
     VORN_VERSION_INTERNAL, VORN_VERSION_SHORT, "Vorn Package Manager " VORN_VERSION_SHORT},
    {kLargeIcon, sizeof kLargeIcon},
    {kMiniIcon, sizeof kMiniIcon},
};

const vorn::ProgramResourcesEntry entry(kResources);

} // namespace
