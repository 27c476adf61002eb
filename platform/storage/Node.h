// A file system node opened by path: the base of BFile, holding its
// descriptor and the path it was opened at.
#pragma once

#include <string>

#include <StorageDefs.h>

class BNode
{
public:
    BNode() = default;
    virtual ~BNode();
    BNode(const BNode&) = delete;
    BNode& operator=(const BNode&) = delete;

    status_t InitCheck() const { return status; }
    virtual void Unset();

    // The open descriptor, or -1.
    int Descriptor() const { return fd; }
    // The path the node was opened at, in the program's form.
    const char* Path() const { return path.c_str(); }

protected:
    int fd = -1;
    std::string path;
    status_t status = B_NO_INIT;
};
