// A directory opened for listing. Entries come in the directory's own
// order, without "." and "..", and links are not followed.
#pragma once

#include <string>

#include <StorageDefs.h>

class BEntry;

class BDirectory
{
public:
    BDirectory() = default;
    explicit BDirectory(const char* path);
    ~BDirectory();
    BDirectory(const BDirectory&) = delete;
    BDirectory& operator=(const BDirectory&) = delete;

    // 0 for a readable directory, B_ENTRY_NOT_FOUND where nothing exists,
    // another failure otherwise (for instance a plain file).
    status_t SetTo(const char* path);
    void Unset();
    status_t InitCheck() const { return status; }

    // Fills the entry with the next one; B_ENTRY_NOT_FOUND after the last.
    status_t GetNextEntry(BEntry* entry, bool traverse = false);
    status_t Rewind();
    int32 CountEntries();
    const char* Path() const { return path.c_str(); }

private:
    // Makes the listing stream from the descriptor, once.
    status_t OpenStream();

    // The open directory: a descriptor until it is listed, then the stream
    // that owns it.
    int fd = -1;
    void* stream = nullptr;
    std::string path;
    status_t status = B_NO_INIT;
};
