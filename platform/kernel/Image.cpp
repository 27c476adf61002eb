// Process start-up with posix_spawn, and waiting for it.
#include <Image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <BootVolume.h>

// The result is the child's process id, which wait_for_thread accepts. The child sees argv[0] as
// given, not the host path it was resolved to.
thread_id load_image(int32 argc, const char** argv, const char** envp)
{
    if (argc < 1 || !argv || !argv[0] || !argv[0][0])
        return B_BAD_VALUE;
    for (int32 i = 0; i < argc; i++) {
        if (!argv[i])
            return B_BAD_VALUE;
    }

    std::string program = vorn::HostPath(argv[0]);
    struct stat info;
    if (stat(program.c_str(), &info) != 0)
        return status_from_errno(errno);
    // Checked before access, since directories usually pass an X_OK test too.
    if (!S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode) ? B_IS_A_DIRECTORY : B_NOT_ALLOWED;
    if (access(program.c_str(), X_OK) != 0)
        return status_from_errno(errno);

    std::vector<char*> arguments;
    arguments.reserve(size_t(argc) + 1);
    for (int32 i = 0; i < argc; i++)
        arguments.push_back(const_cast<char*>(argv[i]));
    arguments.push_back(nullptr);

    // The child sees the same boot volume as this program, whatever the
    // environment it was given says.
    std::string volume = "VORN_BOOT_VOLUME=" + vorn::BootVolumeRoot();
    std::vector<char*> environment;
    // A null envp gives the child only the boot volume, not this program's environment. The 17 is
    // the length of the prefix with its '='.
    for (const char** at = envp; at && *at; at++) {
        if (strncmp(*at, "VORN_BOOT_VOLUME=", 17) != 0)
            environment.push_back(const_cast<char*>(*at));
    }
    environment.push_back(volume.data());
    environment.push_back(nullptr);

    // Buffered output goes out first, so it appears ahead of the child's.
    fflush(stdout);
    fflush(stderr);

    pid_t child;
    // posix_spawn returns its error instead of setting errno.
    int error = posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments.data(),
                            environment.data());
    if (error != 0)
        return status_from_errno(error);
    return thread_id(child);
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
    // To waitpid, zero and negative numbers mean process groups or any child.
    if (thread <= 0)
        return B_BAD_THREAD_ID;
    int status;
    pid_t done;
    do {
        done = waitpid(pid_t(thread), &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done < 0)
        return status_from_errno(errno);
    if (exitValue) {
        if (WIFEXITED(status))
            *exitValue = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            *exitValue = 128 + WTERMSIG(status);
        else
            *exitValue = B_ERROR;
    }
    return B_OK;
}

status_t snooze(bigtime_t microseconds)
{
    if (microseconds <= 0)
        return B_OK;
    struct timespec delay = {time_t(microseconds / 1000000), long(microseconds % 1000000) * 1000};
    // After a signal, the sleep goes on with the time left in delay.
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
    return B_OK;
}

bigtime_t system_time()
{
    struct timespec now;
    // The monotonic clock does not jump when the date is set. Nanoseconds are cut off: 2 s and
    // 5999 ns give 2000005.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
