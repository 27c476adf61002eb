// The desktop's data folders: $XDG_DATA_HOME (else ~/.local/share), then
// $XDG_DATA_DIRS (else /usr/local/share:/usr/share), absolute ones only.
// Read from the environment at each call, so a changed environment counts.
#pragma once

#include <string>
#include <vector>

namespace vorn {

std::vector<std::string> DataFolders();

} // namespace vorn
