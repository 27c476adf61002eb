// The blind floor: the disk probes of the scan's first design with plain
// POSIX calls, every path opened below the volume's root and every optional
// name opened whether a directory holds it or not. Kept beside the floor
// (FloorScan.h) as the reference the older figures were read against.
#pragma once

#include <string>

namespace bench {

struct BlindFloorCounts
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
// A file counts as there when it opens for reading and is a regular file
// (one fstat of what opened).
BlindFloorCounts BlindFloorScan(const std::string& root);

} // namespace bench
