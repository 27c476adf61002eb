// Node descriptor ownership and the node's lock.
#include <Node.h>

#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

// Closes the descriptor at most once, since Unset resets it to -1.
BNode::~BNode()
{
    BNode::Unset();
}

void BNode::Unset()
{
    if (fd >= 0)
        close(fd);
    fd = -1;
    path.clear();
    status = B_NO_INIT;
}

status_t BNode::Lock()
{
    if (fd < 0)
        return B_NO_INIT;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return B_BUSY;
        if (errno != EINTR)
            return status_from_errno(errno);
    }
    return B_OK;
}
