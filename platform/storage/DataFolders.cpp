// The desktop's data and configuration folders.
#include <DataFolders.h>

#include <cstdlib>

namespace vorn {

namespace {

// The user's folder (homeVariable when absolute, else homeFallback below
// $HOME), then the system's (the absolute entries of listVariable, else of
// listDefault).
std::vector<std::string> Folders(const char* homeVariable, const char* homeFallback,
                                 const char* listVariable, const char* listDefault)
{
    std::vector<std::string> folders;
    const char* home = getenv("HOME");
    const char* own = getenv(homeVariable);
    if (own && own[0] == '/')
        folders.push_back(own);
    else if (home && home[0])
        folders.push_back(std::string(home) + homeFallback);
    const char* list = getenv(listVariable);
    std::string dirs = list && list[0] ? list : listDefault;
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        if (end > start && dirs[start] == '/')
            folders.push_back(dirs.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

} // namespace

std::vector<std::string> DataFolders()
{
    return Folders("XDG_DATA_HOME", "/.local/share", "XDG_DATA_DIRS",
                   "/usr/local/share:/usr/share");
}

std::vector<std::string> ConfigFolders()
{
    return Folders("XDG_CONFIG_HOME", "/.config", "XDG_CONFIG_DIRS", "/etc/xdg");
}

} // namespace vorn
