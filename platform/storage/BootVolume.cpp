// Translation of /boot paths to the boot volume.
#include <BootVolume.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace vorn {

std::string BootVolumeRoot()
{
    const char* volume = getenv("VORN_BOOT_VOLUME");
    if (volume && volume[0])
        return volume;
    const char* data = getenv("XDG_DATA_HOME");
    if (data && data[0])
        return std::string(data) + "/vorn/boot";
    const char* home = getenv("HOME");
    return std::string(home && home[0] ? home : ".") + "/.local/share/vorn/boot";
}

std::string HostPath(const char* path)
{
    if (!path || strncmp(path, "/boot", 5) != 0 || (path[5] != '\0' && path[5] != '/'))
        return path ? path : "";

    // Resolve "." and ".." against the volume root as if it were "/", so no
    // path of the program reaches outside the volume.
    std::vector<std::string> parts;
    const char* at = path + 5;
    while (*at) {
        while (*at == '/')
            at++;
        const char* end = at;
        while (*end && *end != '/')
            end++;
        std::string part(at, size_t(end - at));
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        at = end;
    }

    std::string host = BootVolumeRoot();
    for (const std::string& part : parts) {
        host += '/';
        host += part;
    }
    return host;
}

} // namespace vorn
