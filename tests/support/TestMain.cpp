// The test binaries' entry point: Google Test with a watchdog. A test that
// runs past its budget gets every thread's stack printed (through gdb, or
// where gdb is missing through a signal each thread answers with its own
// backtrace), then the process aborts, so a hang ends within the CTest
// timeout and says where it hung.
//
// --watchdog=SECONDS sets the budget of each test (0 turns the watchdog
// off); CMake passes one below the test's CTest timeout.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <dirent.h>
#include <execinfo.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kDefaultBudgetSeconds = 50;

// Writes a backtrace of the thread that takes the signal.
void DumpOwnStack(int)
{
    char header[64];
    int length =
        snprintf(header, sizeof header, "\n--- thread %ld ---\n", static_cast<long>(gettid()));
    if (length > 0)
        (void)!write(STDERR_FILENO, header, static_cast<size_t>(length));
    void* frames[64];
    int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

// Asks gdb, run as a child, for every thread's stack; false when gdb could
// not be run.
bool DumpStacksWithGdb()
{
    const std::string pid = std::to_string(getpid());
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execlp("gdb", "gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "set pagination off", "-ex",
               "thread apply all bt", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void DumpStacksWithSignals()
{
    signal(SIGURG, DumpOwnStack);
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return;
    while (dirent* entry = readdir(tasks)) {
        pid_t tid = static_cast<pid_t>(atoi(entry->d_name));
        if (tid > 0 && tid != gettid())
            syscall(SYS_tgkill, getpid(), tid, SIGURG);
    }
    closedir(tasks);
    // The threads write their stacks from their handlers.
    std::this_thread::sleep_for(std::chrono::seconds(2));
}

// Arms a deadline at the start of each test and disarms it at its end.
class Watchdog : public testing::EmptyTestEventListener
{
public:
    explicit Watchdog(int seconds) : budget(seconds), thread([this] { Watch(); }) {}

    ~Watchdog() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }

    void OnTestStart(const testing::TestInfo& info) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        name = std::string(info.test_suite_name()) + "." + info.name();
        deadline = std::chrono::steady_clock::now() + budget;
        armed = true;
        changed.notify_all();
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        armed = false;
        changed.notify_all();
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            if (!armed) {
                changed.wait(lock);
                continue;
            }
            if (changed.wait_until(lock, deadline) == std::cv_status::no_timeout ||
                std::chrono::steady_clock::now() < deadline)
                continue;
            fprintf(stderr, "\nwatchdog: %s still runs after %lld s; the threads' stacks:\n",
                    name.c_str(), static_cast<long long>(budget.count()));
            fflush(stdout);
            fflush(stderr);
            if (!DumpStacksWithGdb())
                DumpStacksWithSignals();
            fprintf(stderr, "watchdog: %s hung\n", name.c_str());
            abort();
        }
    }

    const std::chrono::seconds budget;
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    bool armed = false;
    std::string name;
    std::chrono::steady_clock::time_point deadline;
    std::thread thread;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    int seconds = kDefaultBudgetSeconds;
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--watchdog=", 11) == 0)
            seconds = atoi(argv[i] + 11);
    }
    // Listing the tests runs none of them.
    if (seconds > 0 && !testing::GTEST_FLAG(list_tests)) {
        // gdb attaches from a child; where the kernel lets only ancestors
        // trace, this process allows it.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(seconds));
    }
    return RUN_ALL_TESTS();
}
