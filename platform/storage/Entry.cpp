// Entries, references and directory creation.
#include <Entry.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <BootVolume.h>
#include <Path.h>

// Keeps entries as plain path strings and asks the file system again at each query, so an entry
// can be B_OK while nothing exists at its path. SetTo stores the path and sets the status on which
// the queries, the getters and Rename depend. create_directory stands apart from the classes and
// works from the outermost parent inwards.
const char* entry_ref::Name() const
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1;
}

BEntry::BEntry(const char* path, bool traverse)
{
    SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse)
{
    SetTo(ref, traverse);
}

status_t BEntry::SetTo(const char* newPath, bool /*traverse*/)
{
    // Every open follows links anyway; an entry keeps the path it was given.
    Unset();
    // Unset has already emptied the path, so a refused path leaves an entry that names nothing.
    if (!newPath || !newPath[0])
        return status = B_BAD_VALUE;
    path = newPath;
    return status = B_OK;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
    if (!ref)
        return status = B_BAD_VALUE;
    return SetTo(ref->path.c_str(), traverse);
}

void BEntry::Unset()
{
    path.clear();
    status = B_NO_INIT;
}

bool BEntry::Exists() const
{
    struct stat info;
    return status == B_OK && vorn::StatPath(path.c_str(), &info) == 0;
}

bool BEntry::IsDirectory() const
{
    struct stat info;
    return status == B_OK && vorn::StatPath(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool BEntry::IsFile() const
{
    struct stat info;
    return status == B_OK && vorn::StatPath(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

status_t BEntry::GetName(char* buffer) const
{
    if (!buffer)
        return B_BAD_VALUE;
    if (status != B_OK) {
        buffer[0] = '\0';
        return status;
    }
    size_t slash = path.rfind('/');
    const char* name = slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1;
    size_t length = strlen(name);
    // The terminating zero needs a byte too, so a name of exactly B_FILE_NAME_LENGTH bytes is
    // refused. "/boot/home/notes" gives "notes": length 5, 6 bytes copied.
    if (length >= size_t(B_FILE_NAME_LENGTH)) {
        buffer[0] = '\0';
        return B_NAME_TOO_LONG;
    }
    memcpy(buffer, name, length + 1);
    return B_OK;
}

status_t BEntry::GetPath(BPath* result) const
{
    if (!result)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    return result->SetTo(path.c_str());
}

status_t BEntry::GetRef(entry_ref* ref) const
{
    if (!ref)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    ref->path = path;
    return B_OK;
}

status_t BEntry::Rename(const char* newPath, bool clobber)
{
    if (status != B_OK)
        return status;
    if (!newPath || newPath[0] != '/')
        return B_BAD_VALUE;
    // The entry takes the new path only after the move succeeded; on failure it still names the
    // old place.
    if (vorn::RenamePath(path.c_str(), newPath, clobber) != 0)
        return errno == EEXIST ? B_FILE_EXISTS : status_from_errno(errno);
    path = newPath;
    return B_OK;
}

status_t create_directory(const char* path, mode_t mode)
{
    if (!path || !path[0])
        return B_BAD_VALUE;
    auto isDirectory = [](const char* at) {
        // O_DIRECTORY makes the open fail for anything else, and O_PATH needs no read permission
        // on the directory itself.
        int fd = vorn::OpenPath(at, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    };
    if (isDirectory(path))
        return B_OK;
    int fd = vorn::OpenPath(path, O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return B_FILE_EXISTS;
    }

    // Create each missing parent in turn, then the directory itself. The
    // parts beyond the volume's root are made as /boot paths in their normal
    // form, each resolved on the volume; the root and its parents are the
    // host's own.
    std::string host = vorn::HostPath(path);
    // npos marks a path that HostPath left unchanged; programPath then returns plain prefixes of
    // it. Otherwise, with a root of "/srv/vol" (8 characters) and a host path "/srv/vol/a/b", ends
    // 4 and 8 give "/srv" and "/srv/vol", while end 10 gives "/boot/a".
    size_t rootLength = host == path ? std::string::npos : vorn::BootVolumeRoot().size();
    auto programPath = [&](size_t end) {
        if (rootLength == std::string::npos || end <= rootLength)
            return host.substr(0, end);
        return "/boot" + host.substr(rootLength, end - rootLength);
    };
    // The search starts at 1 to pass over the leading slash, which would give an empty parent. A
    // parent that exists is no failure here; if it is a plain file, making the next level fails.
    for (size_t at = host.find('/', 1); at != std::string::npos; at = host.find('/', at + 1)) {
        std::string parent = programPath(at);
        if (vorn::MakeDirectory(parent.c_str(), mode) != 0 && errno != EEXIST)
            return status_from_errno(errno);
    }
    std::string whole = programPath(host.size());
    if (vorn::MakeDirectory(whole.c_str(), mode) != 0) {
        if (errno != EEXIST)
            return status_from_errno(errno);
        // Something appeared there meanwhile, or a dangling link stands
        // there: only a directory counts as created.
        return isDirectory(whole.c_str()) ? B_OK : B_FILE_EXISTS;
    }
    return B_OK;
}
