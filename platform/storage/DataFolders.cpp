// The desktop's data folders.
#include <DataFolders.h>

#include <cstdlib>

namespace vorn {

std::vector<std::string> DataFolders()
{
    std::vector<std::string> folders;
    const char* home = getenv("HOME");
    const char* dataHome = getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        folders.push_back(dataHome);
    else if (home && home[0])
        folders.push_back(std::string(home) + "/.local/share");
    const char* dataDirs = getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs && dataDirs[0] ? dataDirs : "/usr/local/share:/usr/share";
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

} // namespace vorn
