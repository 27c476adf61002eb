// Synthetic boot volumes for the benchmarks: a package tree of a given
// number of versions over categories, sub-categories and applications, with
// description files like real ones, notes, optional files, registry markers
// for a share of the versions and downloaded archives for another share,
// plus the stand-ins the program's start-up check looks for.
#pragma once

#include <string>

namespace bench {

// How a tree of a given size is laid out.
struct TreeShape
{
    int categories = 10;
    int subCategories = 10;
    int appsPerSubCategory = 1;
    int versionsPerApp = 5;

    int Versions() const
    {
        return categories * subCategories * appsPerSubCategory * versionsPerApp;
    }
    // Applications, sub-categories and categories: the rows above versions.
    int FolderRows() const { return categories * (1 + subCategories * (1 + appsPerSubCategory)); }
};

// The shape used for about `versions` versions: ten categories, five or ten
// sub-categories and five versions per application, the applications making
// up the rest.
TreeShape ShapeFor(int versions);

// What a generated tree holds, counted while it was written.
struct TreeCounts
{
    long versions = 0;
    long registered = 0; // versions with a registry directory
    long downloaded = 0; // versions with at least one downloaded archive
    long optionalFiles = 0;
    long infoBytes = 0;
};

// Writes a boot volume of that shape into root (a host directory standing for
// /boot), which must not exist yet. Fails the program on any error.
TreeCounts GenerateTree(const std::string& root, const TreeShape& shape);

// A cached volume of that shape: generated into the cache directory unless a
// complete one is there already. The cache is $VORN_BENCH_CACHE, else
// $XDG_CACHE_HOME/vorn-bench, else /tmp/vorn-bench-cache.
std::string CachedTree(const TreeShape& shape, bool* generated = nullptr,
                       double* seconds = nullptr);

// Removes a directory tree; true when it is gone.
bool RemoveTree(const std::string& path);

} // namespace bench
