// Local paths of file: addresses.
#include <FileUri.h>

#include <cctype>
#include <cstdint>
#include <string>

#include <unistd.h>

namespace vorn {

std::string LocalPathOfUri(const std::string& uri)
{
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0)
        return std::string();
    size_t slash = uri.find('/', scheme.size());
    if (slash == std::string::npos)
        return std::string();
    std::string host = uri.substr(scheme.size(), slash - scheme.size());
    if (!host.empty() && host != "localhost") {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0 || host != name)
            return std::string();
    }
    std::string path;
    for (size_t i = slash; i < uri.size(); i++) {
        char c = uri[i];
        if (c == '%') {
            if (i + 2 >= uri.size() || !isxdigit(uint8_t(uri[i + 1])) ||
                !isxdigit(uint8_t(uri[i + 2])))
                return std::string();
            c = char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        // A path holds no zero byte and an address no line end.
        if (c == 0 || c == '\r' || c == '\n')
            return std::string();
        path += c;
    }
    return path;
}

} // namespace vorn
