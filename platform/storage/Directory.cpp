// Directory listing with opendir and readdir, sorted by name.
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
    // The listing stream is made when the entries are first asked for: many
    // directories are only opened to see that they are there.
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

status_t BDirectory::OpenStream()
{
    if (stream)
        return B_OK;
    if (fd < 0)
        return status == B_OK ? B_FILE_ERROR : status;
    if (rewind && lseek(fd, 0, SEEK_SET) != 0)
        return status_from_errno(errno);
    rewind = false;
    DIR* dir = fdopendir(fd);
    if (!dir)
        return status_from_errno(errno);
    // The stream owns the descriptor from now on; fd keeps its number for
    // the opens below the directory.
    stream = dir;
    return B_OK;
}

void BDirectory::Unset()
{
    if (stream)
        closedir(static_cast<DIR*>(stream));
    else if (fd >= 0)
        close(fd);
    stream = nullptr;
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
    DIR* dir = static_cast<DIR*>(stream);
    listed = true;
    for (;;) {
        errno = 0;
        struct dirent* found = readdir(dir);
        if (!found) {
            // A failure ends the listing after the names read before it.
            listingEnd = errno != 0 ? status_from_errno(errno) : B_ENTRY_NOT_FOUND;
            break;
        }
        if (strcmp(found->d_name, ".") == 0 || strcmp(found->d_name, "..") == 0)
            continue;
        order.push_back(uint32(names.size()));
        names.append(found->d_name, strlen(found->d_name) + 1);
    }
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
    if (status_t opened = OpenStream(); opened != B_OK) {
        entry->Unset();
        return opened;
    }
    if (!listed)
        ReadNames();
    if (next >= order.size()) {
        entry->Unset();
        status_t end = listingEnd;
        // Keep the end, give back the names.
        std::string().swap(names);
        std::vector<uint32>().swap(order);
        next = 0;
        return end;
    }
    std::string child = path == "/" ? "/" : path + "/";
    child += names.data() + order[next++];
    return entry->SetTo(child.c_str(), traverse);
}

status_t BDirectory::Rewind()
{
    if (status_t opened = OpenStream(); opened != B_OK)
        return opened;
    rewinddir(static_cast<DIR*>(stream));
    DropNames();
    return B_OK;
}

status_t BDirectory::GetNames(std::string& out, std::string* types)
{
    out.clear();
    if (types)
        types->clear();
    auto keep = [&out, types](const char* name, unsigned char type) {
        if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) {
            out.append(name, strlen(name) + 1);
            if (types)
                types->push_back(char(type));
        }
    };
    if (stream) {
        // Already listed: the stream reads the directory again.
        DIR* dir = static_cast<DIR*>(stream);
        rewinddir(dir);
        errno = 0;
        while (struct dirent* found = readdir(dir))
            keep(found->d_name, found->d_type);
        status_t end = errno != 0 ? status_from_errno(errno) : B_OK;
        rewinddir(dir);
        DropNames();
        return end;
    }
    if (fd < 0)
        return status == B_OK ? B_FILE_ERROR : status;
    // Straight from the descriptor: no stream and its buffer to set up for
    // a directory that is read once.
    if (rewind && lseek(fd, 0, SEEK_SET) != 0)
        return status_from_errno(errno);
    rewind = true;
    alignas(struct dirent64) char buffer[8192];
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
            keep(found->d_name, found->d_type);
            at += found->d_reclen;
        }
    }
}

int32 BDirectory::CountEntries()
{
    if (OpenStream() != B_OK)
        return 0;
    Rewind();
    BEntry entry;
    int32 count = 0;
    while (GetNextEntry(&entry) == B_OK)
        count++;
    Rewind();
    return count;
}
