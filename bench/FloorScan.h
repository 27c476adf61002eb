// The floor of a scan: exactly the disk probes the package list's scan makes,
// with plain POSIX calls (openat2 below the volume's root, as the program
// opens its paths), and nothing else: no log, no records, no rows.
#pragma once

#include <string>

namespace bench {

struct FloorCounts
{
    long directoriesWalked = 0; // openat2 + readdir to the end
    long directoryProbes = 0;   // openat2(O_DIRECTORY) + close
    long fileProbes = 0;        // openat2(O_RDONLY) [+ fstat] + close, found or not
    long filesFound = 0;
    long descriptionFiles = 0;
    long descriptionReads = 0; // pread calls on description files
    long versions = 0;
};

// Walks the tree below root (the host directory standing for /boot) as the
// scan does: every category, sub-category, application and version
// directory; per version the version directory (twice: the walk's check and
// the record's package directory), the registry directory with its
// component directories, install markers and revert archives, the eleven
// optional files, the description file (opened and read whole), the
// manifest directory and the archives of the components that have a URL.
// A file counts as there when it opens for reading and, with checkTypes, is
// a regular file (one fstat of what opened); without it only opens are made.
FloorCounts FloorScan(const std::string& root, bool checkTypes = true);

} // namespace bench
