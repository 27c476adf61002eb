// An application's resources: its signature, launch flags, version and
// icons. They belong to the executable: a static entry in the program's own
// sources (not in a library) registers them before main runs, so test
// programs that link the same libraries carry none.
#pragma once

#include <cstddef>

#include <SupportDefs.h>

// Launch flags: how many instances may run.
enum : uint32
{
    // One per boot volume; a later start hands over to the running one.
    B_SINGLE_LAUNCH = 0x0,
    B_MULTIPLE_LAUNCH = 0x1,
    B_LAUNCH_MASK = 0x3,
    B_BACKGROUND_APP = 0x4,
    B_ARGV_ONLY = 0x8,
};

// The variety of a version.
enum : uint32
{
    B_APPV_DEVELOPMENT = 0,
    B_APPV_ALPHA = 1,
    B_APPV_BETA = 2,
    B_APPV_GAMMA = 3,
    B_APPV_GOLDEN_MASTER = 4,
    B_APPV_FINAL = 5,
};

struct version_info
{
    uint32 major;
    uint32 middle;
    uint32 minor;
    uint32 variety;
    uint32 internal;
    const char* shortInfo;
    const char* longInfo;
};

namespace vorn {

// A PNG file's bytes.
struct IconData
{
    const unsigned char* png;
    size_t size;
};

struct AppResources
{
    const char* signature;
    uint32 flags;
    version_info version;
    IconData largeIcon; // 32 by 32
    IconData miniIcon;  // 16 by 16
};

// The running program's resources, or null when it has none.
const AppResources* ProgramResources();

// Registers the program's resources; one static object of the program.
class ProgramResourcesEntry
{
public:
    explicit ProgramResourcesEntry(const AppResources& resources);
};

} // namespace vorn
