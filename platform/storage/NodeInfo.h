// The file type of a node, kept as the freedesktop attribute
// "user.mime_type" that file managers read.
#pragma once

#include <SupportDefs.h>

class BNode;

class BNodeInfo
{
public:
    BNodeInfo() = default;
    explicit BNodeInfo(BNode* node);
    BNodeInfo(const BNodeInfo&) = delete;
    BNodeInfo& operator=(const BNodeInfo&) = delete;

    status_t SetTo(BNode* node);
    status_t InitCheck() const { return status; }

    // A null type removes it. A type is one "/" between two non-empty parts
    // of printable characters without blanks, shorter than
    // B_MIME_TYPE_LENGTH.
    status_t SetType(const char* type);
    // Copies the type into a buffer of B_MIME_TYPE_LENGTH bytes;
    // B_ENTRY_NOT_FOUND when the node has none.
    status_t GetType(char* type) const;

private:
    BNode* node = nullptr;
    status_t status = B_NO_INIT;
};
