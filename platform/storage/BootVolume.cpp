// Translation of /boot paths to the boot volume.
#include <BootVolume.h>

#include <FileUri.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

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

namespace {

// The host path of a /boot path into host, and the length of the volume's
// root in it; npos for a path that is not a /boot path.
size_t Translate(const char* path, std::string& host)
{
    host.clear();
    if (!path || strncmp(path, "/boot", 5) != 0 || (path[5] != '\0' && path[5] != '/'))
        return std::string::npos;

    // Resolve "." and ".." against the volume root as if it were "/", so no
    // path of the program reaches outside the volume. Every part is added
    // as '/' and its name, so ".." goes back to the last '/' beyond the
    // root.
    AppendRoot(host);
    const size_t rootLength = host.size();
    const char* at = path + 5;
    // Most paths have nothing to resolve: no empty, "." or ".." part and
    // no '/' at the end. One pass looks at the byte after every '/'.
    const char* end = at;
    bool plain = true;
    for (; *end; end++) {
        if (*end == '/' && (end[1] == '/' || end[1] == '.' || end[1] == '\0'))
            plain = false;
    }
    if (plain) {
        host.append(at, size_t(end - at));
        return rootLength;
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
    return rootLength;
}

// The volume's root directory, open for resolving below it, one for each
// thread. It is opened again when the volume's path changes, and after a
// lookup that found nothing once it was last checked a while ago, in case
// the directory at that path was replaced.
class Root
{
public:
    ~Root()
    {
        if (fd >= 0)
            close(fd);
    }

    // The descriptor for the root at path, or -1 (errno set).
    int For(std::string_view root)
    {
        if (fd >= 0 && root == path)
            return fd;
        Reopen(root);
        return fd;
    }

    // After a lookup found nothing: true when the root was replaced and is
    // open anew, so the lookup is worth another try.
    bool Replaced()
    {
        auto now = std::chrono::steady_clock::now();
        if (fd < 0 || now - checked < std::chrono::milliseconds(100))
            return false;
        checked = now;
        struct stat open, there;
        if (fstat(fd, &open) == 0 && stat(path.c_str(), &there) == 0 &&
            open.st_dev == there.st_dev && open.st_ino == there.st_ino)
            return false;
        std::string root = path;
        Reopen(root);
        return fd >= 0;
    }

private:
    void Reopen(std::string_view root)
    {
        if (fd >= 0)
            close(fd);
        path.assign(root);
        fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        checked = std::chrono::steady_clock::now();
    }

    std::string path;
    int fd = -1;
    std::chrono::steady_clock::time_point checked;
};

thread_local Root root;

// openat2 may be missing from the kernel, or refused by a sandbox's
// filter; then every path is resolved by ResolveBelow.
bool HaveOpenat2()
{
    static const bool have = [] {
        open_how how{};
        how.flags = O_PATH | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH;
        int fd = int(syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how));
        if (fd >= 0)
            close(fd);
        return fd >= 0;
    }();
    return have;
}

int OpenBeneath(int rootFd, const char* relative, int flags, mode_t mode, uint64_t resolve)
{
    if (!HaveOpenat2()) {
        errno = ENOSYS;
        return -1;
    }
    open_how how{};
    how.flags = uint64_t(uint32_t(flags));
    how.mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
    how.resolve = resolve;
    // The kernel answers EAGAIN when a rename anywhere on the system races
    // a ".." it walks beneath the root; the open is simply tried again.
    int fd = -1;
    for (int attempt = 0; attempt < 64; attempt++) {
        fd = int(syscall(SYS_openat2, rootFd, relative, &how, sizeof how));
        if (fd >= 0 || errno != EAGAIN)
            break;
    }
    return fd;
}

constexpr int kMaxLinks = 40;

// Resolves a path below the root as the kernel does, with the volume's rule
// for link targets; the result has no link left but, when the last part is
// not followed, that one. False with errno set when it leads nowhere. A
// missing last part is kept, for a create.
bool ResolveBelow(int rootFd, std::string_view relative, bool followLast, std::string& resolved,
                  bool& hostProgram, std::string& hostTarget)
{
    std::vector<std::string> parts;
    // Parts still to walk, the next one last.
    std::vector<std::string> pending;
    auto push = [&](std::string_view path) {
        std::vector<std::string> split;
        size_t at = 0;
        while (at <= path.size()) {
            size_t end = path.find('/', at);
            if (end == std::string_view::npos)
                end = path.size();
            if (end > at)
                split.emplace_back(path.substr(at, end - at));
            at = end + 1;
        }
        pending.insert(pending.end(), split.rbegin(), split.rend());
    };
    auto joined = [&] {
        std::string path;
        for (const std::string& part : parts)
            path += (path.empty() ? "" : "/") + part;
        return path;
    };
    push(relative);
    hostProgram = false;
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".")
            continue;
        if (name == "..") {
            if (parts.empty()) {
                errno = ENOENT;
                return false;
            }
            parts.pop_back();
            continue;
        }
        parts.push_back(name);
        bool last = pending.empty();
        std::string path = joined();
        struct stat info;
        if (fstatat(rootFd, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last)
                break;
            return false;
        }
        if (!S_ISLNK(info.st_mode) || (last && !followLast))
            continue;
        if (++links > kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        std::vector<char> target(size_t(info.st_size > 0 ? info.st_size : 255) + 2);
        ssize_t length = readlinkat(rootFd, path.c_str(), target.data(), target.size());
        if (length < 0 || size_t(length) >= target.size()) {
            errno = length < 0 ? errno : ENOENT;
            return false;
        }
        std::string_view to(target.data(), size_t(length));
        parts.pop_back();
        if (to.empty() || to[0] != '/') {
            push(to);
        } else if (to == "/boot" || to.rfind("/boot/", 0) == 0) {
            parts.clear();
            push(to.substr(5));
        } else if (last && parts.size() == 2 && parts[0] == "beos" && parts[1] == "bin") {
            hostProgram = true;
            hostTarget.assign(to);
            return true;
        } else {
            errno = ENOENT;
            return false;
        }
    }
    resolved = parts.empty() ? "." : joined();
    return true;
}

int OpenOnVolume(const std::string& host, size_t rootLength, int flags, mode_t mode)
{
    int rootFd = root.For(std::string_view(host.data(), rootLength));
    if (rootFd < 0)
        return -1;
    const char* relative = host.size() == rootLength ? "." : host.c_str() + rootLength + 1;
    int fd = OpenBeneath(rootFd, relative, flags, mode, RESOLVE_BENEATH);
    if (fd < 0 && errno == ENOENT && root.Replaced()) {
        rootFd = root.For(std::string_view(host.data(), rootLength));
        fd = OpenBeneath(rootFd, relative, flags, mode, RESOLVE_BENEATH);
    }
    // EXDEV: the path meets an absolute link or climbs above the root, and
    // the volume's own rule decides (as for every path without openat2).
    // EAGAIN: renames kept racing the walk; the own walk leaves no ".." for
    // the kernel to check.
    if (fd >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EAGAIN))
        return fd;
    bool followLast = !(flags & O_NOFOLLOW) && !((flags & O_CREAT) && (flags & O_EXCL));
    std::string resolved, hostTarget;
    bool hostProgram;
    if (!ResolveBelow(rootFd, relative, followLast, resolved, hostProgram, hostTarget))
        return -1;
    if (hostProgram) {
        if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_DIRECTORY))) {
            errno = ENOENT;
            return -1;
        }
        fd = open(hostTarget.c_str(), flags);
        struct stat info;
        if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            close(fd);
            errno = ENOENT;
            return -1;
        }
        return fd;
    }
    fd = OpenBeneath(rootFd, resolved.c_str(), flags, mode, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS);
    if (fd < 0 && errno == ENOSYS)
        fd = openat(rootFd, resolved.c_str(), flags, mode);
    return fd;
}

} // namespace

std::string HostPath(const char* path)
{
    std::string host;
    if (Translate(path, host) == std::string::npos)
        return path ? path : "";
    return host;
}

int OpenPath(const char* path, int flags, mode_t mode)
{
    // Paths are opened by the thousand in a scan: the host path is built
    // in a buffer of the thread's own that keeps its room between calls.
    thread_local std::string host;
    size_t rootLength = Translate(path, host);
    if (rootLength == std::string::npos)
        return open(path, flags, mode);
    return OpenOnVolume(host, rootLength, flags, mode);
}

int OpenBelow(int dirFd, std::string_view dirPath, const char* name, int flags, mode_t mode)
{
    bool plain = dirFd >= 0 && name && name[0] && !strchr(name, '/') && strcmp(name, ".") != 0 &&
                 strcmp(name, "..") != 0;
    if (plain) {
        int fd = OpenBeneath(dirFd, name, flags, mode, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
        // EXDEV: a link that leaves the directory, which the volume's own
        // rule resolves from its root; ENOSYS and EAGAIN as in OpenOnVolume.
        if (fd >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EAGAIN))
            return fd;
    }
    thread_local std::string path;
    path.assign(dirPath);
    if (path != "/")
        path += '/';
    path += name ? name : "";
    return OpenPath(path.c_str(), flags, mode);
}

int StatPath(const char* path, struct stat* info)
{
    int fd = OpenPath(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int result = fstat(fd, info);
    int error = errno;
    close(fd);
    errno = error;
    return result;
}

namespace {

// The directory that holds the last part of a path of the program, resolved
// as OpenPath resolves it, and that part's name; AT_FDCWD and the whole path
// for a path that is not a /boot path, -1 (errno set) when it leads nowhere.
// The root itself is held by the host directory above it.
int OpenParent(const char* path, std::string& name)
{
    std::string host;
    size_t rootLength = Translate(path, host);
    if (rootLength == std::string::npos || host.size() == rootLength) {
        name = rootLength == std::string::npos ? path : host;
        return AT_FDCWD;
    }
    size_t slash = host.rfind('/');
    name = host.substr(slash + 1);
    host.resize(slash);
    return OpenOnVolume(host, rootLength, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
}

void CloseParent(int fd)
{
    if (fd >= 0) {
        int error = errno;
        close(fd);
        errno = error;
    }
}

} // namespace

int MakeDirectory(const char* path, mode_t mode)
{
    std::string name;
    int parent = OpenParent(path, name);
    if (parent == -1)
        return -1;
    int result = mkdirat(parent, name.c_str(), mode);
    if (result == 0)
        result = fchmodat(parent, name.c_str(), mode, 0);
    CloseParent(parent);
    return result;
}

int RenamePath(const char* from, const char* to, bool replace)
{
    std::string fromName, toName;
    int fromParent = OpenParent(from, fromName);
    if (fromParent == -1)
        return -1;
    int toParent = OpenParent(to, toName);
    int result = -1;
    if (toParent != -1)
        result = renameat2(fromParent, fromName.c_str(), toParent, toName.c_str(),
                           replace ? 0 : RENAME_NOREPLACE);
    CloseParent(toParent);
    CloseParent(fromParent);
    return result;
}

std::string DesktopAddress(const std::string& address)
{
    std::string path = LocalPathOfUri(address);
    if (path.compare(0, 5, "/boot") != 0 || (path.size() > 5 && path[5] != '/'))
        return address;
    std::string host = HostPath(path.c_str());
    if (host.empty() || host[0] != '/') {
        char here[4096];
        if (!getcwd(here, sizeof here))
            return address;
        host = std::string(here) + "/" + host;
    }
    return UriOfLocalPath(host);
}

} // namespace vorn
