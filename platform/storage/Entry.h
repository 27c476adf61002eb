// A named place in the file system: entry_ref (a copyable reference) and
// BEntry (an entry object with its name and path). Both keep the path in the
// program's own form (/boot/...).
#pragma once

#include <string>

#include <StorageDefs.h>

class BPath;

struct entry_ref
{
    entry_ref() = default;
    explicit entry_ref(const char* path) : path(path ? path : "") {}

    const char* Name() const;
    bool operator==(const entry_ref& other) const { return path == other.path; }

    std::string path;
};

class BEntry
{
public:
    BEntry() = default;
    explicit BEntry(const char* path, bool traverse = false);
    explicit BEntry(const entry_ref* ref, bool traverse = false);

    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    void Unset();
    status_t InitCheck() const { return status; }

    bool Exists() const;
    bool IsDirectory() const;
    bool IsFile() const;
    // Copies the leaf name into a buffer of at least B_FILE_NAME_LENGTH bytes.
    status_t GetName(char* buffer) const;
    status_t GetPath(BPath* path) const;
    status_t GetRef(entry_ref* ref) const;
    // Moves the entry to another absolute path, which it then names; with
    // clobber false an entry already there is kept (B_FILE_EXISTS).
    status_t Rename(const char* newPath, bool clobber = false);
    const char* Path() const { return path.c_str(); }

private:
    std::string path;
    status_t status = B_NO_INIT;
};

// Creates a directory and any missing parents with the given permission bits.
status_t create_directory(const char* path, mode_t mode);
