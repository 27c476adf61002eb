// A directory opened for listing. Entries come in ascending byte order of
// their names, as a file system that keeps each directory as an index
// sorted by name gives them, without "." and "..", and links are not
// followed.
#pragma once

#include <string>
#include <vector>

#include <dirent.h>

#include <StorageDefs.h>

class BEntry;

class BDirectory
{
public:
    BDirectory() = default;
    explicit BDirectory(const char* path);
    BDirectory(const BDirectory* dir, const char* path);
    ~BDirectory();
    BDirectory(const BDirectory&) = delete;
    BDirectory& operator=(const BDirectory&) = delete;

    // 0 for a readable directory, B_ENTRY_NOT_FOUND where nothing exists,
    // another failure otherwise (for instance a plain file).
    status_t SetTo(const char* path);
    // The directory path names below dir: a name of dir's is opened below
    // its descriptor, one lookup instead of the whole path's (OpenBelow),
    // with the same outcome as SetTo of dir's path and the name.
    status_t SetTo(const BDirectory* dir, const char* path);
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
    // With types, one byte a name in the same order: the entry's type as
    // the listing gives it (a d_type value, DT_UNKNOWN where the file
    // system does not say).
    status_t GetNames(std::string& names, std::string* types = nullptr);
    // Whether the entry name of this directory would open for reading as
    // the node kind says: B_FILE_NODE as BFile opens (a regular file),
    // B_DIRECTORY_NODE as BDirectory does. listedType is what a listing
    // said the entry is: for a regular file or a directory the answer is a
    // permission check, faccessat(2), and takes no descriptor; otherwise
    // (a link, an unknown type) the entry's type is learned with statx(2)
    // first, and a link is opened and looked at.
    bool CanOpen(const char* name, node_flavor flavor, uint8 listedType = DT_UNKNOWN) const;
    // The open descriptor, or -1.
    int Descriptor() const { return fd; }
    const char* Path() const { return path.c_str(); }

private:
    // Puts the descriptor at the directory's start for a listing.
    status_t StartListing();
    // Reads the directory's names and sorts them.
    void ReadNames();
    void DropNames();

    // The open directory.
    int fd = -1;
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
    // A listing moved the descriptor's position: the next one starts by
    // going back to the beginning.
    bool rewind = false;
    // What follows the last name: B_ENTRY_NOT_FOUND, or the failure that
    // ended the reading.
    status_t listingEnd = B_ENTRY_NOT_FOUND;
};
