// File attributes on Linux extended attributes of the "user." namespace.
#include <fs_attr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <BootVolume.h>
#include <TypeConstants.h>

namespace {

// Stores each attribute as an extended attribute under a "user." name, with a four-byte companion
// that records its type unless that type is the string type. Reading, writing, removing and stat
// work on an open descriptor, check and prefix the name first, and report failure as -1 with errno
// set. Listing takes a snapshot of the names into an attr_dir, which the reading calls then step
// through until it is closed.
constexpr const char* kUserPrefix = "user.";
constexpr const char* kTypePrefix = "user.vorn.type:";
// Values are read in one piece; ext4 keeps at most a block per value anyway.
constexpr size_t kMaxValue = 1 << 20;

// The limit covers the prefix too: with XATTR_NAME_MAX at 255 and five bytes of "user.", an
// attribute name may have up to 250 bytes.
bool StorageName(const char* attribute, std::string& name)
{
    if (!attribute || !attribute[0]) {
        errno = EINVAL;
        return false;
    }
    name = std::string(kUserPrefix) + attribute;
    if (name.size() > XATTR_NAME_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// The whole value of a stored attribute; false with errno set when there is
// none or it cannot be read.
bool ReadValue(int fd, const std::string& name, std::string& value)
{
    for (int attempt = 0; attempt < 3; attempt++) {
        // A null buffer of size 0 asks only for the length. The value can change before the second
        // call, so the length that call returns is the one kept.
        ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        if (size_t(size) > kMaxValue) {
            errno = E2BIG;
            return false;
        }
        value.resize(size_t(size));
        ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(size_t(got));
            return true;
        }
        // The value grew between the two calls; ask again.
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// A missing, unreadable or odd-sized companion means string type, which is why string attributes
// need none.
uint32 StoredType(int fd, const char* attribute)
{
    std::string typeValue;
    std::string typeName = std::string(kTypePrefix) + attribute;
    if (typeName.size() > XATTR_NAME_MAX || !ReadValue(fd, typeName, typeValue) ||
        typeValue.size() != 4)
        return B_STRING_TYPE;
    return FourCC(typeValue[0], typeValue[1], typeValue[2], typeValue[3]);
}

} // namespace

// Names are kept without "user.", and next indexes the one to hand out. The single entry is reused
// by every read, so a returned pointer holds its name only until the next read or the close.
struct attr_dir
{
    std::vector<std::string> names;
    size_t next = 0;
    attr_dirent entry;
};

namespace {

// Shared by both ways of opening: list is called once for the size and once for the names, and
// tried again when the list grew in between. The caller owns the result and frees it with
// fs_close_attr_dir.
attr_dir* OpenDir(ssize_t (*list)(const void*, char*, size_t), const void* target)
{
    std::vector<char> buffer;
    for (int attempt = 0; attempt < 3; attempt++) {
        ssize_t size = list(target, nullptr, 0);
        if (size < 0)
            return nullptr;
        buffer.resize(size_t(size));
        // An empty list skips the second call, because size 0 would ask for the length again and
        // could return a count with no bytes behind it.
        ssize_t got = size == 0 ? 0 : list(target, buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return nullptr;
        auto* dir = new attr_dir;
        size_t prefix = strlen(kUserPrefix);
        // The kernel returns names one after another, each ended by a zero byte. "user.note" is
        // kept as "note", while "user.vorn.type:note" is passed over.
        for (size_t at = 0; at < size_t(got);) {
            std::string name(buffer.data() + at);
            at += name.size() + 1;
            // Only our own namespace; the type companions are not attributes
            // of their own.
            if (name.compare(0, prefix, kUserPrefix) != 0 ||
                name.compare(0, strlen(kTypePrefix), kTypePrefix) == 0)
                continue;
            // Strictly less leaves room for the terminating zero, so the unchecked memcpy in
            // fs_read_attr_dir always fits.
            if (name.size() - prefix < sizeof(dir->entry.d_name))
                dir->names.push_back(name.substr(prefix));
        }
        return dir;
    }
    return nullptr;
}

ssize_t ListByPath(const void* target, char* buffer, size_t size)
{
    return listxattr(static_cast<const char*>(target), buffer, size);
}

ssize_t ListByFd(const void* target, char* buffer, size_t size)
{
    return flistxattr(*static_cast<const int*>(target), buffer, size);
}

} // namespace

attr_dir* fs_open_attr_dir(const char* path)
{
    if (!path || !path[0]) {
        errno = EINVAL;
        return nullptr;
    }
    // The file is found as every open finds it, then listed through its
    // descriptor's name, which also serves files that cannot be opened for
    // reading.
    int fd = vorn::OpenPath(path, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::string name = "/proc/self/fd/" + std::to_string(fd);
    attr_dir* dir = OpenDir(ListByPath, name.c_str());
    // The descriptor has to stay open until the listing is done, since the name leads through it.
    // close may change errno, so the listing's error is put back afterwards.
    int error = errno;
    close(fd);
    errno = error;
    return dir;
}

attr_dir* fs_fopen_attr_dir(int fd)
{
    return OpenDir(ListByFd, &fd);
}

int fs_close_attr_dir(attr_dir* dir)
{
    if (!dir) {
        errno = EBADF;
        return -1;
    }
    delete dir;
    return 0;
}

attr_dirent* fs_read_attr_dir(attr_dir* dir)
{
    if (!dir) {
        errno = EBADF;
        return nullptr;
    }
    // The end of the list gives null without touching errno, unlike a null dir, which sets EBADF.
    if (dir->next >= dir->names.size())
        return nullptr;
    const std::string& name = dir->names[dir->next++];
    memcpy(dir->entry.d_name, name.c_str(), name.size() + 1);
    return &dir->entry;
}

void fs_rewind_attr_dir(attr_dir* dir)
{
    if (dir)
        dir->next = 0;
}

ssize_t fs_write_attr(int fd, const char* attribute, uint32 type, off_t pos, const void* buffer,
                      size_t writeBytes)
{
    std::string name;
    if (!StorageName(attribute, name))
        return -1;
    if (pos < 0 || (!buffer && writeBytes > 0) || size_t(pos) + writeBytes > kMaxValue) {
        errno = EINVAL;
        return -1;
    }
    std::string value;
    // A write at 0 replaces the whole value. At a later position the old bytes before it are kept,
    // padded with zeros if too few, and the value ends where the new bytes end: "XY" at 4 turns
    // "abcdef" into "abcdXY". A missing attribute counts as empty.
    if (pos > 0) {
        if (!ReadValue(fd, name, value) && errno != ENODATA)
            return -1;
        value.resize(size_t(pos), '\0');
    }
    value.append(static_cast<const char*>(buffer), writeBytes);
    if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
        return -1;

    std::string typeName = std::string(kTypePrefix) + attribute;
    // String is what StoredType assumes anyway, so an old companion is removed, and having none is
    // no error.
    if (type == B_STRING_TYPE) {
        if (typeName.size() <= XATTR_NAME_MAX)
            fremovexattr(fd, typeName.c_str());
    } else {
        if (typeName.size() > XATTR_NAME_MAX) {
            errno = ENAMETOOLONG;
            return -1;
        }
        // Most significant byte first, whatever the machine's byte order: 0x41424344 is stored as
        // "ABCD".
        char code[4] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
        if (fsetxattr(fd, typeName.c_str(), code, sizeof(code), 0) != 0)
            return -1;
    }
    return ssize_t(writeBytes);
}

ssize_t fs_read_attr(int fd, const char* attribute, uint32 /*type*/, off_t pos, void* buffer,
                     size_t readBytes)
{
    std::string name;
    if (!StorageName(attribute, name))
        return -1;
    if (pos < 0 || (!buffer && readBytes > 0)) {
        errno = EINVAL;
        return -1;
    }
    std::string value;
    if (!ReadValue(fd, name, value))
        return -1;
    // This also keeps the subtraction below from wrapping around. With a value of 10 bytes,
    // reading 5 at position 8 gives 2, and reading at 10 gives 0.
    if (size_t(pos) >= value.size())
        return 0;
    size_t count = std::min(readBytes, value.size() - size_t(pos));
    memcpy(buffer, value.data() + pos, count);
    return ssize_t(count);
}

int fs_remove_attr(int fd, const char* attribute)
{
    std::string name;
    if (!StorageName(attribute, name))
        return -1;
    // The value goes first, so a failure here leaves the type in place. The companion's own
    // removal may fail unnoticed, as string attributes have none.
    if (fremovexattr(fd, name.c_str()) != 0)
        return -1;
    std::string typeName = std::string(kTypePrefix) + attribute;
    if (typeName.size() <= XATTR_NAME_MAX)
        fremovexattr(fd, typeName.c_str());
    return 0;
}

int fs_stat_attr(int fd, const char* attribute, attr_info* info)
{
    std::string name;
    if (!StorageName(attribute, name) || !info) {
        if (!info)
            errno = EINVAL;
        return -1;
    }
    // Only the length is asked for, so kMaxValue does not limit what can be reported here.
    ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0)
        return -1;
    info->size = off_t(size);
    info->type = StoredType(fd, attribute);
    return 0;
}
