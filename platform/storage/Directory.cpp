// Directory listing with getdents64 straight from the descriptor, sorted by
// name.
#include <Directory.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <BootVolume.h>
#include <Entry.h>

BDirectory::BDirectory(const char* path)
{
    SetTo(path);
}

BDirectory::~BDirectory()
{
    Unset();
}

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;

// Reads the entries from the descriptor's position to the end, each but "."
// and ".." passed to each(name, type), in the buffer size readdir reads
// with. The descriptor needs no stream for that: a stream (fdopendir) would
// cost a directory three calls more (fstat, two fcntl) and a buffer from the
// heap. B_OK at the end, else the failure that stopped the reading, after
// the entries read before it.
template <typename Each> status_t ReadEntries(int fd, Each&& each)
{
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        ssize_t got = getdents64(fd, buffer, sizeof buffer);
        if (got == 0)
            return B_OK;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return status_from_errno(errno);
        }
        for (ssize_t at = 0; at < got;) {
            auto* found = reinterpret_cast<struct dirent64*>(buffer + at);
            at += found->d_reclen;
            const char* name = found->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            each(name, found->d_type);
        }
    }
}

} // namespace

BDirectory::BDirectory(const BDirectory* dir, const char* path)
{
    SetTo(dir, path);
}

status_t BDirectory::SetTo(const char* newPath)
{
    Unset();
    if (!newPath || !newPath[0])
        return status = B_BAD_VALUE;
    int newFd = vorn::OpenPath(newPath, kDirectoryFlags);
    if (newFd < 0)
        return status = status_from_errno(errno);
    fd = newFd;
    path = newPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return status = B_OK;
}

status_t BDirectory::SetTo(const BDirectory* dir, const char* name)
{
    if (!dir || dir == this || dir->InitCheck() != B_OK) {
        Unset();
        return status = dir && dir != this ? dir->InitCheck() : B_BAD_VALUE;
    }
    if (!name || !name[0] || name[0] == '/') {
        Unset();
        return status = B_BAD_VALUE;
    }
    Unset();
    int newFd = vorn::OpenBelow(dir->fd, dir->path, name, kDirectoryFlags);
    if (newFd < 0)
        return status = status_from_errno(errno);
    fd = newFd;
    path.reserve(dir->path.size() + 1 + strlen(name));
    path = dir->path;
    if (path != "/")
        path += '/';
    path += name;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return status = B_OK;
}

bool BDirectory::CanOpen(const char* name, node_flavor flavor, uint8 listedType) const
{
    if (fd < 0 || !name || !name[0] || strchr(name, '/') || strcmp(name, ".") == 0 ||
        strcmp(name, "..") == 0)
        return false;
    uint8 type = listedType;
    if (type == DT_UNKNOWN) {
        struct statx info;
        if (statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &info) != 0)
            return false;
        type = IFTODT(info.stx_mode);
    }
    unsigned char wanted = flavor == B_DIRECTORY_NODE ? DT_DIR : DT_REG;
    if (type == wanted) {
        // Opening for reading asks exactly this of the node, with the
        // thread's own rights (AT_EACCESS), as open(2) uses them.
        return faccessat(fd, name, R_OK, AT_EACCESS) == 0;
    }
    if (type != DT_LNK)
        return false;
    // A link resolves by the volume's rules: open what it leads to.
    int opened =
        vorn::OpenBelow(fd, path, name,
                        flavor == B_DIRECTORY_NODE ? kDirectoryFlags
                                                   : O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (opened < 0)
        return false;
    struct stat info;
    bool kind = fstat(opened, &info) == 0 &&
                (flavor == B_DIRECTORY_NODE ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode));
    close(opened);
    return kind;
}

status_t BDirectory::StartListing()
{
    if (fd < 0)
        return status == B_OK ? B_FILE_ERROR : status;
    // A listing read before left the descriptor at the end.
    if (rewind && lseek(fd, 0, SEEK_SET) != 0)
        return status_from_errno(errno);
    rewind = true;
    return B_OK;
}

void BDirectory::Unset()
{
    if (fd >= 0)
        close(fd);
    fd = -1;
    rewind = false;
    path.clear();
    status = B_NO_INIT;
    DropNames();
}

void BDirectory::DropNames()
{
    std::string().swap(names);
    std::vector<uint32>().swap(order);
    next = 0;
    listed = false;
    listingEnd = B_ENTRY_NOT_FOUND;
}

void BDirectory::ReadNames()
{
    listed = true;
    listingEnd = ReadEntries(fd, [this](const char* name, unsigned char) {
        order.push_back(uint32(names.size()));
        names.append(name, strlen(name) + 1);
    });
    // A failure ends the listing after the names read before it.
    if (listingEnd == B_OK)
        listingEnd = B_ENTRY_NOT_FOUND;
    // strcmp compares the bytes as unsigned values: "B" before "a", and
    // names with bytes above 127 after every ASCII name.
    const char* base = names.data();
    std::sort(order.begin(), order.end(),
              [base](uint32 a, uint32 b) { return strcmp(base + a, base + b) < 0; });
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
    if (!entry)
        return B_BAD_VALUE;
    if (!listed) {
        if (status_t started = StartListing(); started != B_OK) {
            entry->Unset();
            return started;
        }
        ReadNames();
    }
    if (next >= order.size()) {
        entry->Unset();
        status_t end = listingEnd;
        // Keep the end, give back the names.
        std::string().swap(names);
        std::vector<uint32>().swap(order);
        next = 0;
        return end;
    }
    // The entry's path is put together in room of the thread's own, kept
    // between calls: a walk sets an entry for every name it lists.
    thread_local std::string child;
    child.assign(path);
    if (path != "/")
        child += '/';
    child += names.data() + order[next++];
    return entry->SetTo(child.c_str(), traverse);
}

status_t BDirectory::Rewind()
{
    if (fd < 0)
        return status == B_OK ? B_FILE_ERROR : status;
    // The next listing reads the directory from its start again.
    rewind = true;
    DropNames();
    return B_OK;
}

status_t BDirectory::GetNames(std::string& out, std::string* types)
{
    out.clear();
    if (types)
        types->clear();
    if (status_t started = StartListing(); started != B_OK)
        return started;
    // Whatever GetNextEntry was handing out starts again from the first.
    DropNames();
    return ReadEntries(fd, [&out, types](const char* name, unsigned char type) {
        out.append(name, strlen(name) + 1);
        if (types)
            types->push_back(char(type));
    });
}

int32 BDirectory::CountEntries()
{
    if (Rewind() != B_OK)
        return 0;
    BEntry entry;
    int32 count = 0;
    while (GetNextEntry(&entry) == B_OK)
        count++;
    Rewind();
    return count;
}
