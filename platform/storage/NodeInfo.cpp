// File types in the "user.mime_type" extended attribute.
#include <NodeInfo.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/xattr.h>

#include <MimeType.h>
#include <Node.h>

namespace {

// Stores a file's MIME type as an extended attribute through the node's open descriptor. The node
// is borrowed, so it must stay open and outlive its use here.
constexpr const char* kTypeAttribute = "user.mime_type";

} // namespace

BNodeInfo::BNodeInfo(BNode* node)
{
    SetTo(node);
}

status_t BNodeInfo::SetTo(BNode* newNode)
{
    node = nullptr;
    if (!newNode || newNode->InitCheck() != B_OK || newNode->Descriptor() < 0)
        return status = B_BAD_VALUE;
    node = newNode;
    return status = B_OK;
}

status_t BNodeInfo::SetType(const char* type)
{
    if (status != B_OK)
        return B_NO_INIT;
    if (!type) {
        // Removing a type that was not set counts as success.
        if (fremovexattr(node->Descriptor(), kTypeAttribute) != 0 && errno != ENODATA)
            return status_from_errno(errno);
        return B_OK;
    }
    if (!BMimeType::IsValid(type))
        return B_BAD_VALUE;
    if (fsetxattr(node->Descriptor(), kTypeAttribute, type, strlen(type), 0) != 0)
        return status_from_errno(errno);
    return B_OK;
}

status_t BNodeInfo::GetType(char* type) const
{
    if (status != B_OK)
        return B_NO_INIT;
    if (!type)
        return B_BAD_VALUE;
    char value[B_MIME_TYPE_LENGTH];
    // One byte is held back for the zero added below. A longer value makes the call fail instead
    // of being cut.
    ssize_t size = fgetxattr(node->Descriptor(), kTypeAttribute, value, sizeof(value) - 1);
    if (size < 0)
        return errno == ENODATA ? B_ENTRY_NOT_FOUND : status_from_errno(errno);
    // Some tools store the value with its terminating zero.
    value[size] = '\0';
    // Copies up to the first zero, so the caller's buffer needs room for B_MIME_TYPE_LENGTH bytes
    // at most.
    memcpy(type, value, strlen(value) + 1);
    return B_OK;
}
