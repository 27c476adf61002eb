// A program's first start on a machine: the default boot volume laid out.
#pragma once

#include <string>

namespace vorn {

// When the boot volume is the default one (VORN_BOOT_VOLUME unset) and its
// folder does not exist yet, lays it out with the volume installer beside
// the program (vorn-install-volume, as a person would run it), its output
// to standard error. Returns what was done, for one log line, or "" when
// there was nothing to do; a failure says why.
std::string LayOutDefaultBootVolume();

} // namespace vorn
