// The floor of a scan: the least work with plain system calls that learns
// from the disk what the package list's scan learns, and nothing else: no
// log, no records, no rows, no order.
#pragma once

#include <string>

namespace bench {

struct FloorCounts
{
    long directoriesListed = 0; // opened and read to the end
    long directoriesOpened = 0; // opened only (a registry component)
    long checks = 0;            // statx or faccessat, no descriptor
    long filesFound = 0;        // optional files, markers and archives there
    long descriptionFiles = 0;
    long descriptionReads = 0; // pread calls on description files
    long versions = 0;
};

// Learns from the tree below root (the host directory standing for /boot)
// what the scan learns, on `threads` threads (the calling one among them):
// the names each category, sub-category, application and version directory
// holds, one listing each; for each application its folders in the
// registry and the three archive folders, one listing each; for each
// version in its registry folder the names its directory there holds, and
// for each component directory listed whether it opens and holds a
// readable install marker and revert archive; which of the eleven optional
// files a version's listing holds are readable regular files; the
// description's bytes; whether the manifest is a readable directory; which
// archives of the components with a URL the archive folders hold. Every
// open is below the descriptor of the directory just listed with
// openat2(RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS), the folders outside
// the package directory below the volume's root; a name a listing lacks is
// never probed, and a listed regular file or directory is checked by
// faccessat(2), which takes no descriptor. The walk of the category and
// sub-category levels is the calling thread's; the applications are shared
// out among the threads one at a time. Each thread besides the calling one
// opens and closes its files in a descriptor table of its own (a copy of
// the process's, made after the walk, so it holds the sub-categories),
// unless sharedTable asks for the process's one table, whose lock every
// open and close of every thread then takes.
FloorCounts FloorScan(const std::string& root, int threads = 1, bool sharedTable = false);

} // namespace bench
