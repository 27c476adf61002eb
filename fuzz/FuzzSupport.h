// Helpers shared by the fuzz targets: a quiet log, a scratch directory that
// lives for the process, and checks that stop the run on a broken invariant.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {

// The program logs every step on standard output; under the fuzzer that is
// only noise and costs time.
inline void QuietLog()
{
    if (!freopen("/dev/null", "w", stdout))
        abort();
}

inline std::string& ScratchPath()
{
    static std::string path;
    return path;
}

inline void RemoveScratch()
{
    nftw(
        ScratchPath().c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// A fresh directory below $TMPDIR (else /dev/shm or /tmp), removed at exit.
inline const std::string& ScratchDirectory()
{
    std::string& path = ScratchPath();
    if (path.empty()) {
        // Memory-backed where there is such a place: every input is written
        // to a file.
        const char* tmp = getenv("TMPDIR");
        if (!tmp || !tmp[0])
            tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(tmp) + "/vorn-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            abort();
        path = pattern;
        atexit(RemoveScratch);
    }
    return path;
}

// Creates a directory and its parents.
inline void MakeDirectories(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); at++) {
        if (at == path.size() || path[at] == '/') {
            std::string part = path.substr(0, at);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                abort();
        }
    }
}

// Replaces a file's contents with the given bytes.
inline void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || (size > 0 && fwrite(data, 1, size, file) != size) || fclose(file) != 0)
        abort();
}

// Stops the run with a message: libFuzzer keeps the input as a crash.
[[noreturn]] inline void Broken(const char* what)
{
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

inline void Check(bool condition, const char* what)
{
    if (!condition)
        Broken(what);
}

} // namespace fuzz
