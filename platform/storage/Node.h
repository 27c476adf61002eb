// A file system node opened by path: the base of BFile, holding its
// descriptor and the path it was opened at, and the exclusive lock on it.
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

    // Takes the node's exclusive lock without waiting: B_BUSY while another
    // holder has it. The lock is flock(2)'s, so it excludes every other open
    // of the file (this program's and other programs' alike, the shell's
    // flock(1) among them), and it ends with Unset or the process.
    status_t Lock();

    // The open descriptor, or -1.
    int Descriptor() const { return fd; }
    // The path the node was opened at, in the program's form.
    const char* Path() const { return path.c_str(); }

protected:
    int fd = -1;
    std::string path;
    status_t status = B_NO_INIT;
};
