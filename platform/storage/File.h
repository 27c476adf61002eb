// A regular file opened for reading or writing. Opening never blocks: a
// FIFO, socket, device or directory is refused. Reads are served from a
// read-ahead buffer, so reading a byte at a time costs no system call per
// byte.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

#include <Node.h>

class BDirectory;
struct entry_ref;

class BFile : public BNode
{
public:
    BFile() = default;
    BFile(const char* path, uint32 openMode);
    BFile(const entry_ref* ref, uint32 openMode);
    BFile(const BDirectory* dir, const char* path, uint32 openMode);
    ~BFile() override;

    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const entry_ref* ref, uint32 openMode);
    // The file path names below dir: a name of dir's is opened below its
    // descriptor (OpenBelow), with the same outcome as SetTo of dir's path
    // and the name.
    status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
    void Unset() override;

    // Bytes from the current position, which advances; 0 at the end,
    // negative on error.
    ssize_t Read(void* destination, size_t size)
    {
        // A byte that was read ahead, the common case of reading line by
        // line, without a call. Only an open file has bytes read ahead, and
        // a position before the buffer wraps to an offset beyond it.
        size_t offset = size_t(position - bufferStart);
        if (size == 1 && destination && offset < bufferLength) {
            *static_cast<char*>(destination) = buffer[offset];
            position++;
            return 1;
        }
        return ReadMore(destination, size);
    }
    // The bytes read ahead from the current position, 0 when none are: for
    // a reader that looks for a delimiter in them without a call a byte. It
    // moves on with Seek(count, SEEK_CUR).
    size_t Buffered(const char** bytes) const
    {
        size_t offset = size_t(position - bufferStart);
        if (offset >= bufferLength)
            return 0;
        *bytes = buffer.get() + offset;
        return bufferLength - offset;
    }
    ssize_t ReadAt(off_t position, void* buffer, size_t size);
    ssize_t Write(const void* buffer, size_t size);
    ssize_t WriteAt(off_t position, const void* buffer, size_t size);
    off_t Seek(off_t position, uint32 seekMode);
    off_t Position() const { return position; }
    status_t GetSize(off_t* size) const;
    status_t SetSize(off_t size);

    bool IsReadable() const;
    bool IsWritable() const;

private:
    static constexpr size_t kReadAhead = 16384;

    // Takes the descriptor an open gave, or its failure (error); path is
    // the path it was opened at, and is cleared when it is refused.
    status_t Adopt(int newFd, int error, uint32 openMode);
    // Read beyond the fast case of one byte already read ahead.
    ssize_t ReadMore(void* destination, size_t size);

    uint32 mode = 0;
    off_t position = 0;
    // The bytes of [bufferStart, bufferStart + bufferLength) of the file.
    std::unique_ptr<char[]> buffer;
    off_t bufferStart = 0;
    size_t bufferLength = 0;
};
