// A directory opened for listing. Entries come in ascending byte order of
// their names, as a file system that keeps each directory as an index
// sorted by name gives them, without "." and "..", and links are not
// followed.
#pragma once

#include <string>
#include <vector>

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
    // Starts the listing again; it then shows the directory as it is now.
    status_t Rewind();
    int32 CountEntries();
    // The names of the entries as the file system gives them, unsorted and
    // without "." and "..", each followed by a zero byte, into names (its
    // room is kept for the next call). One reading of the directory: the
    // cheap way to learn which of several names are there before opening
    // them. GetNextEntry still starts at the first entry afterwards.
    status_t GetNames(std::string& names);
    const char* Path() const { return path.c_str(); }

private:
    // Makes the listing stream from the descriptor, once.
    status_t OpenStream();
    // Reads the rest of the directory's names and sorts them.
    void ReadNames();
    void DropNames();

    // The open directory: a descriptor until it is listed, then the stream
    // that owns it.
    int fd = -1;
    void* stream = nullptr;
    std::string path;
    status_t status = B_NO_INIT;

    // The listing, read whole at the first GetNextEntry: the names one
    // after another, each ended by a zero byte, and their offsets in
    // ascending byte order. Memory goes with the directory's own names and
    // is given back once the last one has been handed out.
    std::string names;
    std::vector<uint32> order;
    size_t next = 0;
    bool listed = false;
    // GetNames moved the descriptor's position: the stream starts again
    // from the beginning.
    bool rewind = false;
    // What follows the last name: B_ENTRY_NOT_FOUND, or the failure that
    // ended the reading.
    status_t listingEnd = B_ENTRY_NOT_FOUND;
};
