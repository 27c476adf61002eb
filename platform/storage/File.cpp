// Regular files with read-ahead.
#include <File.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <BootVolume.h>
#include <Directory.h>
#include <Entry.h>

// Reads and writes a regular file at explicit offsets with pread and pwrite, keeping its own
// position rather than the descriptor's. SetTo opens and checks the file and fills in the members
// only once nothing can fail any more. Small reads go through one buffer of kReadAhead bytes,
// large ones past it, and WriteAt and SetSize empty it so that later reads see the changed file.
// ClearNonBlocking has to come before the first transfer, so ReadAt, WriteAt and SetSize call it
// themselves.
BFile::BFile(const char* path, uint32 openMode)
{
    SetTo(path, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode)
{
    SetTo(ref, openMode);
}

namespace {

// The read-ahead buffer of the last file this thread let go of, for the
// next one it reads: a scan reads a description file a version on each of
// its threads, and a buffer from the heap for each would take the heap's
// lock twice a file, which the threads share (the program keeps one malloc
// arena).
//
// A file another thread-local object keeps (a record's spare storage) may
// go when this thread ends after the spare buffer went: it then frees its
// buffer itself, as a buffer given to a spare already destroyed would never
// be freed.
struct SpareBuffer
{
    std::unique_ptr<char[]> buffer;
    ~SpareBuffer();
};
thread_local SpareBuffer spare;
// Trivially destroyed, so it can still be read once the spare went.
thread_local bool spareGone = false;

SpareBuffer::~SpareBuffer()
{
    spareGone = true;
}

} // namespace

BFile::~BFile()
{
    BFile::Unset();
    if (buffer && !spareGone && !spare.buffer)
        spare.buffer = std::move(buffer);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode)
{
    SetTo(dir, path, openMode);
}

namespace {

// O_NONBLOCK keeps a FIFO or device from hanging the open; what is not a
// regular file is refused once it is open.
int OpenFlags(uint32 openMode)
{
    return int(openMode) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
}

} // namespace

status_t BFile::SetTo(const char* newPath, uint32 openMode)
{
    Unset();
    if (!newPath || !newPath[0])
        return status = B_BAD_VALUE;
    int newFd = vorn::OpenPath(newPath, OpenFlags(openMode), 0644);
    int error = errno;
    if (newFd >= 0)
        path.assign(newPath);
    return Adopt(newFd, error, openMode);
}

status_t BFile::SetTo(const BDirectory* dir, const char* name, uint32 openMode)
{
    Unset();
    if (!dir || !name || !name[0] || name[0] == '/')
        return status = B_BAD_VALUE;
    if (dir->InitCheck() != B_OK)
        return status = dir->InitCheck();
    int newFd = vorn::OpenBelow(dir->Descriptor(), dir->Path(), name, OpenFlags(openMode), 0644);
    int error = errno;
    if (newFd >= 0) {
        // The path is put together in the room the file's last path left.
        path.assign(dir->Path());
        if (path != "/")
            path += '/';
        path += name;
    }
    return Adopt(newFd, error, openMode);
}

status_t BFile::Adopt(int newFd, int error, uint32 openMode)
{
    if (newFd < 0)
        return status = status_from_errno(error);

    struct stat info;
    if (fstat(newFd, &info) != 0) {
        status = status_from_errno(errno);
        close(newFd);
        path.clear();
        return status;
    }
    if (!S_ISREG(info.st_mode)) {
        close(newFd);
        path.clear();
        return status = S_ISDIR(info.st_mode) ? B_IS_A_DIRECTORY : B_BAD_TYPE;
    }
    // The descriptor keeps O_NONBLOCK: reads and writes of a regular file
    // do not look at it (they wait for the disk all the same), and only a
    // regular file is kept. Taking it off would cost every file read a
    // call.
    fd = newFd;
    mode = openMode;
    position = (openMode & O_APPEND) ? info.st_size : 0;
    return status = B_OK;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
    if (!ref) {
        Unset();
        return status = B_BAD_VALUE;
    }
    return SetTo(ref->path.c_str(), openMode);
}

void BFile::Unset()
{
    BNode::Unset();
    mode = 0;
    position = 0;
    bufferStart = 0;
    bufferLength = 0;
}

bool BFile::IsReadable() const
{
    // The access mode is a small number, not a set of bits: O_RDONLY is 0 on Linux and could not
    // be tested with a mask alone.
    uint32 access = mode & O_ACCMODE;
    return fd >= 0 && (access == O_RDONLY || access == O_RDWR);
}

bool BFile::IsWritable() const
{
    uint32 access = mode & O_ACCMODE;
    return fd >= 0 && (access == O_WRONLY || access == O_RDWR);
}

ssize_t BFile::ReadMore(void* destination, size_t size)
{
    ssize_t result = ReadAt(position, destination, size);
    if (result > 0)
        position += result;
    return result;
}

ssize_t BFile::ReadAt(off_t at, void* destination, size_t size)
{
    if (fd < 0)
        return status == B_OK ? B_FILE_ERROR : status;
    if (!destination || at < 0)
        return B_BAD_VALUE;
    if (size == 0)
        return 0;

    char* out = static_cast<char*>(destination);
    size_t done = 0;
    // Serve what the buffer holds first.
    if (at >= bufferStart && at < bufferStart + off_t(bufferLength)) {
        size_t offset = size_t(at - bufferStart);
        size_t take = std::min(size, bufferLength - offset);
        memcpy(out, buffer.get() + offset, take);
        done = take;
    }
    if (done == size)
        return ssize_t(done);

    off_t next = at + off_t(done);
    if (size - done >= kReadAhead) {
        // Large reads go straight to the file.
        ssize_t got;
        do {
            got = pread(fd, out + done, size - done, next);
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return done > 0 ? ssize_t(done) : status_from_errno(errno);
        return ssize_t(done) + got;
    }

    if (!buffer)
        buffer = !spareGone && spare.buffer ? std::move(spare.buffer)
                                            : std::make_unique_for_overwrite<char[]>(kReadAhead);
    ssize_t got;
    do {
        got = pread(fd, buffer.get(), kReadAhead, next);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        bufferLength = 0;
        return done > 0 ? ssize_t(done) : status_from_errno(errno);
    }
    bufferStart = next;
    bufferLength = size_t(got);
    size_t take = std::min(size - done, bufferLength);
    memcpy(out + done, buffer.get(), take);
    return ssize_t(done + take);
}

ssize_t BFile::Write(const void* source, size_t size)
{
    // With O_APPEND Linux writes at the end whatever offset pwrite is given, so the position is
    // moved there first to be right after the write.
    if ((mode & O_APPEND) && fd >= 0) {
        struct stat info;
        if (fstat(fd, &info) == 0)
            position = info.st_size;
    }
    ssize_t result = WriteAt(position, source, size);
    if (result > 0)
        position += result;
    return result;
}

ssize_t BFile::WriteAt(off_t at, const void* source, size_t size)
{
    if (fd < 0)
        return status == B_OK ? B_FILE_ERROR : status;
    if (!source || at < 0)
        return B_BAD_VALUE;
    // What was read ahead may no longer match the file.
    bufferLength = 0;
    ssize_t written;
    do {
        written = pwrite(fd, source, size, at);
    } while (written < 0 && errno == EINTR);
    return written < 0 ? status_from_errno(errno) : written;
}

off_t BFile::Seek(off_t to, uint32 seekMode)
{
    if (fd < 0)
        return B_FILE_ERROR;
    off_t base = 0;
    if (seekMode == SEEK_CUR) {
        base = position;
    } else if (seekMode == SEEK_END) {
        struct stat info;
        if (fstat(fd, &info) != 0)
            return status_from_errno(errno);
        base = info.st_size;
    } else if (seekMode != SEEK_SET) {
        return B_BAD_VALUE;
    }
    // Only a negative result is refused, leaving the position as it was; one past the end is
    // accepted. In a file of 100 bytes, -10 from SEEK_END gives 90.
    if (base + to < 0)
        return B_BAD_VALUE;
    position = base + to;
    return position;
}

status_t BFile::GetSize(off_t* size) const
{
    if (!size)
        return B_BAD_VALUE;
    if (fd < 0)
        return B_FILE_ERROR;
    struct stat info;
    if (fstat(fd, &info) != 0)
        return status_from_errno(errno);
    *size = info.st_size;
    return B_OK;
}

status_t BFile::SetSize(off_t size)
{
    if (fd < 0)
        return B_FILE_ERROR;
    bufferLength = 0;
    return ftruncate(fd, size) == 0 ? B_OK : status_from_errno(errno);
}
