// Directory listing with opendir and readdir.
#include <Directory.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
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

status_t BDirectory::SetTo(const char* newPath)
{
    Unset();
    if (!newPath || !newPath[0])
        return status = B_BAD_VALUE;
    std::string host = vorn::HostPath(newPath);
    int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return status = status_from_errno(errno);
    DIR* dir = fdopendir(fd);
    if (!dir) {
        status = status_from_errno(errno);
        close(fd);
        return status;
    }
    stream = dir;
    path = newPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return status = B_OK;
}

void BDirectory::Unset()
{
    if (stream)
        closedir(static_cast<DIR*>(stream));
    stream = nullptr;
    path.clear();
    status = B_NO_INIT;
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
    if (!entry)
        return B_BAD_VALUE;
    if (!stream) {
        entry->Unset();
        return status == B_OK ? B_FILE_ERROR : status;
    }
    DIR* dir = static_cast<DIR*>(stream);
    for (;;) {
        errno = 0;
        struct dirent* found = readdir(dir);
        if (!found) {
            entry->Unset();
            return errno != 0 ? status_from_errno(errno) : B_ENTRY_NOT_FOUND;
        }
        if (strcmp(found->d_name, ".") == 0 || strcmp(found->d_name, "..") == 0)
            continue;
        std::string child = path == "/" ? "/" : path + "/";
        child += found->d_name;
        return entry->SetTo(child.c_str(), traverse);
    }
}

status_t BDirectory::Rewind()
{
    if (!stream)
        return status == B_OK ? B_FILE_ERROR : status;
    rewinddir(static_cast<DIR*>(stream));
    return B_OK;
}

int32 BDirectory::CountEntries()
{
    if (!stream)
        return 0;
    Rewind();
    BEntry entry;
    int32 count = 0;
    while (GetNextEntry(&entry) == B_OK)
        count++;
    Rewind();
    return count;
}
