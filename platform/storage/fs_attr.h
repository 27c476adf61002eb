// File attributes: named, typed values attached to a file, kept as Linux
// extended attributes in the "user." namespace. An attribute "META:name" is
// stored as "user.META:name" holding exactly the value's bytes, so other
// tools (getfattr, file managers) read it as it is. A type other than
// B_STRING_TYPE is kept beside the value in "user.vorn.type:META:name" as
// its four-character code; without that companion the type is
// B_STRING_TYPE. Like the C library's calls, these return -1 (or null) and
// set errno on failure.
#pragma once

#include <sys/types.h>

#include <SupportDefs.h>

struct attr_info
{
    uint32 type;
    off_t size;
};

// One name of an attribute directory, as fs_read_attr_dir returns it.
struct attr_dirent
{
    char d_name[256];
};

// An open attribute directory: the names of a file's attributes.
struct attr_dir;

// Paths are in the program's form (/boot/...).
attr_dir* fs_open_attr_dir(const char* path);
attr_dir* fs_fopen_attr_dir(int fd);
int fs_close_attr_dir(attr_dir* dir);
// The next attribute name, or null after the last one.
attr_dirent* fs_read_attr_dir(attr_dir* dir);
void fs_rewind_attr_dir(attr_dir* dir);

// Writes the bytes at pos into the attribute, creating it or changing its
// type; the value ends after the bytes written. Returns the bytes written.
ssize_t fs_write_attr(int fd, const char* attribute, uint32 type, off_t pos, const void* buffer,
                      size_t writeBytes);
// Reads up to readBytes from pos. The type is not checked (the original
// kits ignore it as well). Returns the bytes read.
ssize_t fs_read_attr(int fd, const char* attribute, uint32 type, off_t pos, void* buffer,
                     size_t readBytes);
int fs_remove_attr(int fd, const char* attribute);
int fs_stat_attr(int fd, const char* attribute, attr_info* info);
