// Test helpers: a temporary boot volume, and capture of the log on standard
// output.
#pragma once

#include <string>
#include <vector>

namespace vorn::test {

// A fresh, empty boot volume in a temporary directory. VORN_BOOT_VOLUME
// points at it for the object's life; the directory is removed afterwards.
class TestVolume
{
public:
    TestVolume();
    ~TestVolume();
    TestVolume(const TestVolume&) = delete;
    TestVolume& operator=(const TestVolume&) = delete;

    // The host directory that stands for /boot.
    const std::string& Root() const { return root; }
    // Host path of a /boot/... path (or of a path relative to the volume).
    std::string Host(const std::string& path) const;

    // Creates a directory (with parents), a file with the given bytes, or a
    // symlink, at a /boot/... path.
    void MakeDirectory(const std::string& path) const;
    void WriteFile(const std::string& path, const std::string& contents) const;
    void MakeLink(const std::string& path, const std::string& target) const;
    void Remove(const std::string& path) const;

private:
    std::string root;
    std::string previous;
    bool hadPrevious = false;
};

// Captures everything written to standard output (file descriptor 1) while
// it lives; Text() flushes and returns what was written so far.
class CaptureStdout
{
public:
    CaptureStdout();
    ~CaptureStdout();
    CaptureStdout(const CaptureStdout&) = delete;
    CaptureStdout& operator=(const CaptureStdout&) = delete;

    std::string Text();

private:
    int savedFd = -1;
    std::string file;
};

// Whole contents of a host file ("" when it cannot be read).
std::string ReadHostFile(const std::string& path);

// Runs a command (argv, no shell) to its end with a time limit in seconds;
// returns its exit status, or -1 when it could not run or was killed.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr,
               int timeoutSeconds = 60);

} // namespace vorn::test
