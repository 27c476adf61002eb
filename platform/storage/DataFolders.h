// The desktop's data and configuration folders, read from the environment
// at each call, so a changed environment counts (glib's reads it once per
// process, and keeps relative and empty entries).
#pragma once

#include <string>
#include <vector>

namespace vorn {

// $XDG_DATA_HOME (else ~/.local/share), then $XDG_DATA_DIRS (else
// /usr/local/share:/usr/share), absolute ones only.
std::vector<std::string> DataFolders();
// $XDG_CONFIG_HOME (else ~/.config), then $XDG_CONFIG_DIRS (else /etc/xdg),
// absolute ones only.
std::vector<std::string> ConfigFolders();

} // namespace vorn
