// Paths joined from a directory and a leaf.
#include <Path.h>

#include <Entry.h>

// Stores a path's text and extends it by leaf names, with status telling whether the text may be
// used. Both constructors hand over to SetTo, which resets first, so a failed set leaves no old
// path behind. Append works only after a successful set.
BPath::BPath(const char* path, const char* leaf)
{
    SetTo(path, leaf);
}

BPath::BPath(const entry_ref* ref)
{
    SetTo(ref);
}

status_t BPath::SetTo(const char* newPath, const char* leaf)
{
    Unset();
    if (!newPath || !newPath[0])
        return status = B_BAD_VALUE;
    path = newPath;
    // Append adds the separator itself, so trailing slashes go: "/boot/" becomes "/boot", while
    // "/" stays.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    status = B_OK;
    if (leaf)
        return Append(leaf);
    return B_OK;
}

status_t BPath::SetTo(const entry_ref* ref)
{
    if (!ref || ref->path.empty()) {
        Unset();
        return status = B_BAD_VALUE;
    }
    return SetTo(ref->path.c_str());
}

status_t BPath::Append(const char* leaf)
{
    if (status != B_OK)
        return status;
    if (!leaf || leaf[0] == '/')
        return B_BAD_VALUE;
    if (path != "/")
        path += '/';
    path += leaf;
    return B_OK;
}

void BPath::Unset()
{
    path.clear();
    status = B_NO_INIT;
}

const char* BPath::Leaf() const
{
    if (status != B_OK)
        return nullptr;
    // "/boot/home" gives "home"; "/" gives an empty string.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1;
}
