// An absolute path, in the program's own form (/boot/...).
#pragma once

#include <string>

#include <StorageDefs.h>

// Holds a path's text together with a status and hands the text out only while that status is
// B_OK.
struct entry_ref;

class BPath
{
public:
    BPath() = default;
    explicit BPath(const char* path, const char* leaf = nullptr);
    explicit BPath(const entry_ref* ref);

    status_t SetTo(const char* path, const char* leaf = nullptr);
    status_t SetTo(const entry_ref* ref);
    status_t Append(const char* leaf);
    void Unset();
    status_t InitCheck() const { return status; }

    // Points into this object's own string, so SetTo, Append or Unset may invalidate it.
    const char* Path() const { return status == B_OK ? path.c_str() : nullptr; }
    const char* Leaf() const;

private:
    std::string path;
    status_t status = B_NO_INIT;
};
