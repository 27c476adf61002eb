// Open modes and size limits of the storage services.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <SupportDefs.h>

enum : uint32
{
    B_READ_ONLY = O_RDONLY,
    B_WRITE_ONLY = O_WRONLY,
    B_READ_WRITE = O_RDWR,
    B_FAIL_IF_EXISTS = O_EXCL,
    B_CREATE_FILE = O_CREAT,
    B_ERASE_FILE = O_TRUNC,
    B_OPEN_AT_END = O_APPEND,
};

// The kinds of node a directory's entry can be asked to be.
enum node_flavor : int32
{
    B_FILE_NODE = 0x01,
    B_DIRECTORY_NODE = 0x04,
};

inline constexpr int B_FILE_NAME_LENGTH = 256;
inline constexpr int B_PATH_NAME_LENGTH = 1024;
inline constexpr int B_ATTR_NAME_LENGTH = 256;
