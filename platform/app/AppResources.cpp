// The running program's resources, as its static entry registered them.
#include <AppResources.h>

namespace vorn {

namespace {

// Constant-initialised, so an entry made during static initialisation is
// never overwritten by this definition's own initialisation.
const AppResources* registered = nullptr;

} // namespace

const AppResources* ProgramResources()
{
    return registered;
}

ProgramResourcesEntry::ProgramResourcesEntry(const AppResources& resources)
{
    registered = &resources;
}

} // namespace vorn
