// The blind floor. Paths are built in fixed buffers relative to the volume's
// root and opened below a descriptor of it with openat2(RESOLVE_BENEATH), as
// the program opens its own, so the kernel walks the same components with
// the same checks.
#include "BlindFloor.h"

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr size_t kPath = 4096;

// The program's open flags: directories and files open without blocking
// (a FIFO of that name would hang the open) and never as a terminal.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
constexpr int kFileFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

struct Floor
{
    BlindFloorCounts counts;
    // The volume's root, and paths below it written relative to it.
    int rootFd = -1;

    int Open(const char* path, int flags) const
    {
        open_how how{};
        how.flags = uint64_t(flags);
        how.resolve = RESOLVE_BENEATH;
        return int(syscall(SYS_openat2, rootFd, path, &how, sizeof how));
    }

    // path = a + "/" + b
    static size_t Join(char* out, const char* a, size_t aLength, const char* b)
    {
        size_t bLength = strlen(b);
        if (aLength + 1 + bLength + 1 > kPath)
            return 0;
        memmove(out, a, aLength);
        out[aLength] = '/';
        memcpy(out + aLength + 1, b, bLength + 1);
        return aLength + 1 + bLength;
    }

    bool ProbeDirectory(const char* path)
    {
        counts.directoryProbes++;
        int fd = Open(path, kDirectoryFlags);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }

    // A file is there when it opens for reading and is a regular file (a
    // directory of that name is not the file).
    int OpenFile(const char* path)
    {
        counts.fileProbes++;
        int fd = Open(path, kFileFlags);
        if (fd < 0)
            return -1;
        struct stat info;
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            return -1;
        }
        counts.filesFound++;
        return fd;
    }

    bool ProbeFile(const char* path)
    {
        int fd = OpenFile(path);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }

    // The value of a "KEY = value" line of the description, or empty; the
    // reader skips "none" and "NONE".
    static std::string Url(const std::string& text, const char* key)
    {
        std::string needle = std::string("\n") + key + " = ";
        size_t at = text.find(needle);
        if (at == std::string::npos)
            return {};
        at += needle.size();
        size_t end = text.find('\n', at);
        std::string value = text.substr(at, end == std::string::npos ? end : end - at);
        if (value == "none" || value == "NONE")
            return {};
        return value.empty() ? std::string("/") : value;
    }

    void Version(const char* category, const char* subCategory, const char* app,
                 const char* versionPath, size_t versionLength, const char* version)
    {
        counts.versions++;
        ProbeDirectory(versionPath);      // the walk's version directory
        if (!ProbeDirectory(versionPath)) // the record's package directory
            return;

        char path[kPath];
        std::string registry = std::string("vorn/registry/") + category + "/" + subCategory + "/" +
                               app + "/" + version;
        if (ProbeDirectory(registry.c_str())) {
            for (const char* component : {"BIN", "SRC", "DOC"}) {
                size_t length = Join(path, registry.c_str(), registry.size(), component);
                if (!ProbeDirectory(path))
                    continue;
                char marker[kPath];
                Join(marker, path, length, "install");
                if (!ProbeFile(marker))
                    continue;
                Join(marker, path, length, "revert.zip");
                ProbeFile(marker);
            }
        }

        for (const char* name :
             {"notes", "preinstall", "postinstall", "preremove", "postremove", "preupgrade",
              "postupgrade", "incompatible", "prerequisites", "installtext", "removetext"}) {
            Join(path, versionPath, versionLength, name);
            ProbeFile(path);
        }

        Join(path, versionPath, versionLength, "info");
        int fd = OpenFile(path);
        if (fd < 0)
            return;
        counts.descriptionFiles++;
        std::string text = "\n";
        char buffer[16384];
        for (off_t at = 0;;) {
            counts.descriptionReads++;
            ssize_t got = pread(fd, buffer, sizeof buffer, at);
            if (got <= 0)
                break;
            text.append(buffer, size_t(got));
            at += got;
        }
        close(fd);

        Join(path, versionPath, versionLength, "manifest");
        ProbeDirectory(path);

        struct Archive
        {
            const char* key;
            const char* directory;
        } archives[] = {{"X86_BIN_URL", "distfiles"},
                        {"X86_SRC_URL", "sourcefiles"},
                        {"X86_DOC_URL", "docfiles"}};
        for (const Archive& archive : archives) {
            std::string url = Url(text, archive.key);
            if (url.empty())
                continue;
            std::string file = std::string("vorn/") + archive.directory + "/" + category + "/" +
                               subCategory + "/" + app + "/" + url.substr(url.rfind('/') + 1);
            ProbeFile(file.c_str());
        }
    }

    // Walks one level: every entry but ".", ".." and "CVS", opened as a
    // directory below; level 3 entries are versions.
    void Walk(const char* path, size_t length, int level, const char* names[3])
    {
        int fd = Open(path, kDirectoryFlags);
        DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0)
                close(fd);
            return;
        }
        counts.directoriesWalked++;
        while (struct dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strcmp(name, "CVS") == 0)
                continue;
            char child[kPath];
            size_t childLength = Join(child, path, length, name);
            if (childLength == 0)
                continue;
            if (level == 3) {
                Version(names[0], names[1], names[2], child, childLength, name);
            } else {
                names[level] = name;
                Walk(child, childLength, level + 1, names);
            }
        }
        closedir(dir);
    }
};

} // namespace

BlindFloorCounts BlindFloorScan(const std::string& root)
{
    Floor floor;
    floor.rootFd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (floor.rootFd < 0)
        return floor.counts;
    std::string packages = "vorn/packages";
    const char* names[3] = {"", "", ""};
    floor.Walk(packages.c_str(), packages.size(), 0, names);
    close(floor.rootFd);
    return floor.counts;
}

} // namespace bench
