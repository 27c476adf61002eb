// Translation of /boot paths to the boot volume.
#include <BootVolume.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vorn {

namespace {

// Appends the volume's host directory to out.
void AppendRoot(std::string& out)
{
    const char* volume = getenv("VORN_BOOT_VOLUME");
    if (volume && volume[0]) {
        out += volume;
        return;
    }
    const char* data = getenv("XDG_DATA_HOME");
    if (data && data[0]) {
        out += data;
        out += "/vorn/boot";
        return;
    }
    const char* home = getenv("HOME");
    out += home && home[0] ? home : ".";
    out += "/.local/share/vorn/boot";
}

} // namespace

std::string BootVolumeRoot()
{
    std::string root;
    AppendRoot(root);
    return root;
}

bool BootVolumeIsHostBoot()
{
    namespace fs = std::filesystem;
    // The volume need not exist yet: weakly_canonical resolves the part
    // that does and appends the rest in normal form.
    std::error_code error;
    fs::path volume = fs::weakly_canonical(fs::absolute(BootVolumeRoot(), error), error);
    if (error)
        return false;
    fs::path boot = fs::weakly_canonical("/boot", error);
    if (error)
        boot = "/boot";
    // "/boot/" has an empty last element; it names /boot all the same.
    auto part = volume.begin();
    for (const fs::path& bootPart : boot) {
        while (part != volume.end() && part->empty())
            ++part;
        if (bootPart.empty())
            continue;
        if (part == volume.end() || *part != bootPart)
            return false;
        ++part;
    }
    return true;
}

std::string HostPath(const char* path)
{
    if (!path || strncmp(path, "/boot", 5) != 0 || (path[5] != '\0' && path[5] != '/'))
        return path ? path : "";

    // Resolve "." and ".." against the volume root as if it were "/", so no
    // path of the program reaches outside the volume. Every part is added
    // as '/' and its name, so ".." goes back to the last '/' beyond the
    // root.
    std::string host;
    host.reserve(strlen(path) + 256);
    AppendRoot(host);
    const size_t rootLength = host.size();
    const char* at = path + 5;
    // Most paths have nothing to resolve: no empty, "." or ".." part and
    // no '/' at the end.
    size_t restLength = strlen(at);
    if (!strstr(at, "//") && !strstr(at, "/.") && (restLength == 0 || at[restLength - 1] != '/')) {
        host += at;
        return host;
    }
    while (*at) {
        while (*at == '/')
            at++;
        const char* end = at;
        while (*end && *end != '/')
            end++;
        size_t length = size_t(end - at);
        if (length == 2 && at[0] == '.' && at[1] == '.') {
            if (host.size() > rootLength)
                host.resize(host.rfind('/'));
        } else if (length > 0 && !(length == 1 && at[0] == '.')) {
            host += '/';
            host.append(at, length);
        }
        at = end;
    }
    return host;
}

} // namespace vorn
