// The default boot volume, laid out at a first start by the installer that
// is installed beside the program.
#include <FirstStart.h>

#include <BootVolume.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vorn {

namespace {

// The folder of the running program, with a trailing slash, or "".
std::string ProgramFolder()
{
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "";
    self[length] = '\0';
    char* slash = strrchr(self, '/');
    if (!slash)
        return "";
    slash[1] = '\0';
    return self;
}

} // namespace

std::string LayOutDefaultBootVolume()
{
    const char* named = getenv("VORN_BOOT_VOLUME");
    if (named && named[0])
        return "";
    const std::string root = BootVolumeRoot();
    struct stat info;
    if (lstat(root.c_str(), &info) == 0 || errno != ENOENT)
        return "";

    const std::string installer = ProgramFolder() + "vorn-install-volume";
    if (access(installer.c_str(), X_OK) != 0)
        return "cannot lay out a boot volume in " + root + ": no " + installer;
    // The installer's own lines go to standard error, not into the log.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const char* argv[] = {installer.c_str(), root.c_str(), nullptr};
    fflush(stdout);
    pid_t pid;
    int error = posix_spawn(&pid, installer.c_str(), &actions, nullptr,
                            const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return "cannot lay out a boot volume in " + root + ": " + strerror(error);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "cannot lay out a boot volume in " + root + ": " + installer + " failed";
    return "laid out a new boot volume in " + root;
}

} // namespace vorn
