// The floor scan: fixed buffers, raw system calls, one listing a directory.
#include "FloorScan.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace bench {

namespace {

// The program's open flags: nothing opens blocking or as a terminal.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
constexpr int kFileFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

int OpenBelow(int dirFd, const char* path, int flags, uint64_t resolve)
{
    open_how how{};
    how.flags = uint64_t(flags);
    how.resolve = resolve;
    return int(syscall(SYS_openat2, dirFd, path, &how, sizeof how));
}

// A directory's names and entry types, read to the end with getdents64 in
// the buffer size readdir uses.
struct Names
{
    std::string names;
    std::string types;

    bool Read(int fd)
    {
        names.clear();
        types.clear();
        alignas(struct dirent64) char buffer[32768];
        for (;;) {
            ssize_t got = getdents64(fd, buffer, sizeof buffer);
            if (got == 0)
                return true;
            if (got < 0)
                return false;
            for (ssize_t at = 0; at < got;) {
                auto* entry = reinterpret_cast<struct dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                names.append(name, strlen(name) + 1);
                types.push_back(char(entry->d_type));
            }
        }
    }

    // The entry type of name, or -1 when the listing lacks it.
    int Find(const char* name) const
    {
        size_t length = strlen(name) + 1;
        size_t index = 0;
        for (size_t at = 0; at < names.size(); index++) {
            size_t next = names.find('\0', at) + 1;
            if (next - at == length && memcmp(names.data() + at, name, length) == 0)
                return (unsigned char)types[index];
            at = next;
        }
        return -1;
    }

    template <typename Each> void ForEach(Each&& each) const
    {
        const char* name = names.data();
        for (char type : types) {
            each(name, (unsigned char)type);
            name += strlen(name) + 1;
        }
    }
};

struct Application
{
    int parentFd;
    std::string category, subCategory, app;
};

class Floor
{
public:
    explicit Floor(int rootFd) : rootFd(rootFd) {}

    FloorCounts counts;

    void App(const Application& place)
    {
        int appFd = OpenBelow(place.parentFd, place.app.c_str(), kDirectoryFlags, kBelow);
        if (appFd < 0)
            return;
        Names versions;
        bool listed = versions.Read(appFd);
        counts.directoriesListed++;
        if (!listed) {
            close(appFd);
            return;
        }
        // The application's folders outside the package directory.
        std::string relative = place.category + "/" + place.subCategory + "/" + place.app;
        Folder registry = List("vorn/registry/" + relative);
        Folder archives[3] = {List("vorn/distfiles/" + relative),
                              List("vorn/sourcefiles/" + relative),
                              List("vorn/docfiles/" + relative)};
        versions.ForEach([&](const char* version, unsigned char) {
            if (strcmp(version, "CVS") != 0)
                Version(appFd, version, registry, archives);
        });
        for (Folder* folder : {&registry, &archives[0], &archives[1], &archives[2]})
            if (folder->fd >= 0)
                close(folder->fd);
        close(appFd);
    }

private:
    static constexpr uint64_t kBelow = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;

    struct Folder
    {
        int fd = -1;
        Names names;
    };

    Folder List(const std::string& path)
    {
        Folder folder;
        folder.fd = OpenBelow(rootFd, path.c_str(), kDirectoryFlags, RESOLVE_BENEATH);
        if (folder.fd >= 0) {
            counts.directoriesListed++;
            if (!folder.names.Read(folder.fd)) {
                close(folder.fd);
                folder.fd = -1;
            }
        }
        return folder;
    }

    // A listed regular file or directory that reading may open.
    bool Readable(int dirFd, const char* name)
    {
        counts.checks++;
        return faccessat(dirFd, name, R_OK, AT_EACCESS) == 0;
    }

    // A name below a directory whose entry type is not known: its type,
    // then whether reading may open it.
    bool ReadableFile(int dirFd, const char* name)
    {
        counts.checks++;
        struct statx info;
        if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &info) != 0 ||
            !S_ISREG(info.stx_mode))
            return false;
        return Readable(dirFd, name);
    }

    // The value of a "KEY = value" line of the description, or empty; the
    // reader skips "none" and "NONE".
    static std::string_view Url(std::string_view text, std::string_view key)
    {
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(at, end - at);
            at = end + 1;
            if (line.size() > key.size() + 3 && line.substr(0, key.size()) == key &&
                line.substr(key.size(), 3) == " = ") {
                std::string_view value = line.substr(key.size() + 3);
                return value == "none" || value == "NONE" ? std::string_view() : value;
            }
        }
        return {};
    }

    void Version(int appFd, const char* version, const Folder& registry, const Folder* archives)
    {
        counts.versions++;
        int versionFd = OpenBelow(appFd, version, kDirectoryFlags, kBelow);
        if (versionFd < 0)
            return;
        Names names;
        names.Read(versionFd);
        counts.directoriesListed++;

        if (registry.fd >= 0 && registry.names.Find(version) >= 0)
            Registry(registry.fd, version);

        for (const char* name :
             {"notes", "preinstall", "postinstall", "preremove", "postremove", "preupgrade",
              "postupgrade", "incompatible", "prerequisites", "installtext", "removetext"}) {
            if (names.Find(name) == DT_REG && Readable(versionFd, name))
                counts.filesFound++;
        }

        int infoFd = OpenBelow(versionFd, "info", kFileFlags, kBelow);
        struct stat info;
        if (infoFd >= 0 && (fstat(infoFd, &info) != 0 || !S_ISREG(info.st_mode))) {
            close(infoFd);
            infoFd = -1;
        }
        std::string text;
        if (infoFd >= 0) {
            counts.descriptionFiles++;
            char buffer[16384];
            for (off_t at = 0;;) {
                counts.descriptionReads++;
                ssize_t got = pread(infoFd, buffer, sizeof buffer, at);
                if (got <= 0)
                    break;
                text.append(buffer, size_t(got));
                at += got;
            }
            close(infoFd);
            if (names.Find("manifest") == DT_DIR)
                Readable(versionFd, "manifest");
        }
        close(versionFd);

        const char* keys[] = {"X86_BIN_URL", "X86_SRC_URL", "X86_DOC_URL"};
        for (int i = 0; i < 3; i++) {
            std::string_view url = Url(text, keys[i]);
            if (url.empty() || archives[i].fd < 0)
                continue;
            size_t slash = url.rfind('/');
            std::string file(slash == std::string_view::npos ? url : url.substr(slash + 1));
            if (archives[i].names.Find(file.c_str()) == DT_REG &&
                Readable(archives[i].fd, file.c_str()))
                counts.filesFound++;
        }
    }

    void Registry(int registryFd, const char* version)
    {
        int fd = OpenBelow(registryFd, version, kDirectoryFlags, kBelow);
        if (fd < 0)
            return;
        Names components;
        components.Read(fd);
        counts.directoriesListed++;
        for (const char* component : {"BIN", "SRC", "DOC"}) {
            if (components.Find(component) < 0)
                continue;
            counts.directoriesOpened++;
            int componentFd = OpenBelow(fd, component, kDirectoryFlags, kBelow);
            if (componentFd < 0)
                continue;
            if (ReadableFile(componentFd, "install")) {
                counts.filesFound++;
                if (ReadableFile(componentFd, "revert.zip"))
                    counts.filesFound++;
            }
            close(componentFd);
        }
        close(fd);
    }

    int rootFd;
};

// The walk of the two upper levels: the applications, each below the
// descriptor of its sub-category (kept open in fds).
void Applications(int rootFd, std::vector<Application>& apps, std::vector<int>& fds,
                  FloorCounts& counts)
{
    constexpr uint64_t kBelow = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int packages = OpenBelow(rootFd, "vorn/packages", kDirectoryFlags, RESOLVE_BENEATH);
    if (packages < 0)
        return;
    Names categories;
    categories.Read(packages);
    counts.directoriesListed++;
    categories.ForEach([&](const char* category, unsigned char) {
        if (strcmp(category, "CVS") == 0)
            return;
        int categoryFd = OpenBelow(packages, category, kDirectoryFlags, kBelow);
        if (categoryFd < 0)
            return;
        Names subCategories;
        subCategories.Read(categoryFd);
        counts.directoriesListed++;
        subCategories.ForEach([&](const char* subCategory, unsigned char) {
            if (strcmp(subCategory, "CVS") == 0)
                return;
            int subFd = OpenBelow(categoryFd, subCategory, kDirectoryFlags, kBelow);
            if (subFd < 0)
                return;
            fds.push_back(subFd);
            Names names;
            names.Read(subFd);
            counts.directoriesListed++;
            names.ForEach([&](const char* app, unsigned char) {
                if (strcmp(app, "CVS") != 0)
                    apps.push_back({subFd, category, subCategory, app});
            });
        });
        close(categoryFd);
    });
    close(packages);
}

} // namespace

FloorCounts FloorScan(const std::string& root, int threads, bool sharedTable)
{
    FloorCounts counts;
    int rootFd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return counts;
    std::vector<Application> apps;
    std::vector<int> fds;
    Applications(rootFd, apps, fds, counts);

    threads = std::max(1, threads);
    std::atomic<size_t> next{0};
    std::vector<Floor> floors(size_t(threads), Floor{rootFd});
    auto work = [&](Floor& floor) {
        // The workers open and close only what they read: a table of their
        // own spares them the shared table's lock. unshare copies the
        // table, the sub-categories' descriptors with it.
        if (!sharedTable && &floor != &floors[0] && unshare(CLONE_FILES) != 0)
            perror("floor: unshare(CLONE_FILES)");
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < apps.size();)
            floor.App(apps[i]);
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; t++)
        workers.emplace_back(work, std::ref(floors[size_t(t)]));
    work(floors[0]);
    for (std::thread& worker : workers)
        worker.join();

    for (const Floor& floor : floors) {
        const FloorCounts& c = floor.counts;
        counts.directoriesListed += c.directoriesListed;
        counts.directoriesOpened += c.directoriesOpened;
        counts.checks += c.checks;
        counts.filesFound += c.filesFound;
        counts.descriptionFiles += c.descriptionFiles;
        counts.descriptionReads += c.descriptionReads;
        counts.versions += c.versions;
    }
    for (int fd : fds)
        close(fd);
    close(rootFd);
    return counts;
}

} // namespace bench
