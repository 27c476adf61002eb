// Test helpers shared by the test layers.
#include "TestVolume.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vorn::test {

// Gives tests a throwaway directory tree in place of /boot, reads back what is printed on
// descriptor 1, and runs child programs under a time limit. The volume's directory and environment
// variable last as long as the object, and its file methods reach the disk through Host. The
// variable and descriptor 1 belong to the whole process, so nested objects must end in reverse
// order of their creation for each to put back what it found.
TestVolume::TestVolume()
{
    std::string pattern = (fs::temp_directory_path() / "vorn-volume-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root = pattern;
    if (const char* old = getenv("VORN_BOOT_VOLUME")) {
        hadPrevious = true;
        previous = old;
    }
    setenv("VORN_BOOT_VOLUME", root.c_str(), 1);
}

TestVolume::~TestVolume()
{
    std::error_code ignored;
    // Make everything writable again so that the tree can be removed.
    for (auto it = fs::recursive_directory_iterator(root, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // The permissions call follows links, so a link would have its target changed, perhaps
        // outside the volume. A directory gains owner access here before the iterator steps into
        // it, which lets the walk enter one that a test had locked.
        if (!it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root, ignored);
    if (hadPrevious)
        setenv("VORN_BOOT_VOLUME", previous.c_str(), 1);
    else
        unsetenv("VORN_BOOT_VOLUME");
}

std::string TestVolume::Host(const std::string& path) const
{
    if (path == "/boot")
        return root;
    // The slash in the prefix keeps a name such as /bootstrap from matching. Dropping five
    // characters leaves the second slash, so /boot/home becomes root + /home.
    if (path.rfind("/boot/", 0) == 0)
        return root + path.substr(5);
    return root + "/" + path;
}

void TestVolume::MakeDirectory(const std::string& path) const
{
    fs::create_directories(Host(path));
}

void TestVolume::WriteFile(const std::string& path, const std::string& contents) const
{
    fs::path host = Host(path);
    fs::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), std::streamsize(contents.size()));
    if (!out)
        throw std::runtime_error("cannot write " + host.string());
}

void TestVolume::MakeLink(const std::string& path, const std::string& target) const
{
    fs::path host = Host(path);
    fs::create_directories(host.parent_path());
    fs::create_symlink(target, host);
}

void TestVolume::Remove(const std::string& path) const
{
    fs::remove_all(Host(path));
}

CaptureStdout::CaptureStdout()
{
    // Text buffered before the capture belongs to the old output; unflushed, it would land in the
    // file.
    fflush(stdout);
    std::string pattern = (fs::temp_directory_path() / "vorn-stdout-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    file = pattern;
    savedFd = dup(1);
    dup2(fd, 1);
    close(fd);
}

CaptureStdout::~CaptureStdout()
{
    // Text() must run while descriptor 1 is still the file, because its flush would otherwise send
    // the buffered rest to the restored output.
    std::string captured = Text();
    dup2(savedFd, 1);
    // Failure messages written while capturing would be lost otherwise.
    if (::testing::Test::HasFailure()) {
        fputs(captured.c_str(), stdout);
        fflush(stdout);
    }
    close(savedFd);
    unlink(file.c_str());
}

std::string CaptureStdout::Text()
{
    fflush(stdout);
    // Opening the file by name gives the reader its own offset, so each call returns the text from
    // the start and later output still goes to the end.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int RunProgram(const std::vector<std::string>& argv, std::string* output, int timeoutSeconds)
{
    if (argv.empty())
        return -1;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    fflush(stdout);
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails; the caller then sees 127 as an ordinary exit status.
        // _exit also skips the exit handlers copied from the test process.
        _exit(127);
    }
    // While the parent kept its own write end, read could never return 0 for end of file.
    close(pipeFds[1]);

    std::string collected;
    // The reader ends when the child (and whatever it started) closes the
    // pipe; an alarm in a helper thread is avoided by polling with a deadline.
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    int status = 0;
    bool finished = false;
    // Each round sleeps 10 ms, so 60 seconds make 6000 rounds; time spent reading comes on top.
    for (int waited = 0; waited < timeoutSeconds * 100; waited++) {
        char buffer[4096];
        ssize_t got;
        while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            collected.append(buffer, size_t(got));
        if (!finished && waitpid(child, &status, WNOHANG) == child)
            finished = true;
        if (finished && got == 0)
            break;
        if (finished && got < 0 && errno == EAGAIN) {
            // The child is gone but something it started still holds the
            // pipe; stop reading.
            break;
        }
        usleep(10000);
    }
    close(pipeFds[0]);
    // Only the direct child is killed. Waiting for it afterwards leaves no zombie, and the caller
    // still gets the output read so far.
    if (!finished) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        if (output)
            *output = collected;
        return -1;
    }
    if (output)
        *output = collected;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vorn::test
