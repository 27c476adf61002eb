// file: addresses, as the desktop's programs exchange them.
#pragma once

#include <string>

namespace vorn {

// The local path of a file:// address (file:///p or file://localhost/p or
// file://HOST/p with this machine's name), percent escapes decoded; empty
// when it is not one.
std::string LocalPathOfUri(const std::string& uri);

// The file:// address of an absolute local path: every byte but the
// unreserved characters and the slashes percent-escaped.
std::string UriOfLocalPath(const std::string& path);

} // namespace vorn
