// Node descriptor ownership.
#include <Node.h>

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
