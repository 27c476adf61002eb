// The program on the desktop's accessibility bus (AT-SPI 2), so that a
// screen reader or switch access reaches every window, menu, row and
// button as a person with the pointer does.
#pragma once

#include <string>

namespace vorn::access {

// Puts the application, under that name, on the accessibility bus when the
// desktop has a session bus (NO_AT_BRIDGE=1 keeps it off). The bridge works
// on a thread of its own; this call does not wait for it.
void Start(const std::string& applicationName);

} // namespace vorn::access
