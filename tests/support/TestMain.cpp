// The test binaries' entry point: Google Test with a watchdog. A test that
// runs past its budget gets every thread's stack printed (through gdb, or
// where gdb is missing the stack of the thread that took the signal), then
// the process aborts, so a hang ends within the CTest timeout and says where
// it hung.
//
// The watchdog is a timer that sends a signal, not a thread: tests fork
// children that start threads of their own, which a second thread in the
// parent would make unsafe (ThreadSanitizer refuses it).
//
// --watchdog=SECONDS sets the budget of each test (0 turns the watchdog
// off); CMake passes one below the test's CTest timeout.
//
// Before it aborts, the watchdog ends every process the test started and
// theirs: abort runs no destructor, and the programs, X servers and window
// managers of a hung test would stay behind and load the machine for the
// tests after it.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kDefaultBudgetSeconds = 50;

int budgetSeconds = kDefaultBudgetSeconds;
timer_t timer;
// The running test's name, written before the timer is armed.
char testName[512];

void Say(const char* text)
{
    (void)!write(STDERR_FILENO, text, strlen(text));
}

// The parent of a process from /proc/PID/stat ("PID (NAME) STATE PARENT
// ..."; the name may hold spaces and parentheses), or -1.
pid_t ParentOf(const char* pid)
{
    char path[64] = "/proc/";
    size_t length = strlen(path);
    for (const char* c = pid; *c && length < sizeof path - 6; c++)
        path[length++] = *c;
    memcpy(path + length, "/stat", 6);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    static char stat[512];
    ssize_t got = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (got <= 0)
        return -1;
    stat[got] = 0;
    const char* end = strrchr(stat, ')');
    if (!end || strlen(end) < 5)
        return -1;
    pid_t parent = 0;
    for (const char* c = end + 4; *c >= '0' && *c <= '9'; c++)
        parent = parent * 10 + (*c - '0');
    return parent;
}

// Kills the test's descendants: all are found first (by their parents, in
// /proc, with open, read and getdents64, which a signal handler may use),
// so that none is passed to init before it is seen.
void EndDescendants()
{
    static pid_t found[4096];
    size_t count = 0;
    found[count++] = getpid();
    auto known = [&](pid_t pid) {
        for (size_t i = 0; i < count; i++) {
            if (found[i] == pid)
                return true;
        }
        return false;
    };
    for (bool grew = true; grew && count < std::size(found);) {
        grew = false;
        int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (proc < 0)
            break;
        // Entries as getdents64 lays them out.
        struct Entry
        {
            uint64_t inode;
            int64_t offset;
            unsigned short length;
            unsigned char type;
            char name[1];
        };
        alignas(Entry) static char entries[16384];
        for (long got; (got = syscall(SYS_getdents64, proc, entries, sizeof entries)) > 0;) {
            for (long at = 0; at < got && count < std::size(found);) {
                const auto* entry = reinterpret_cast<const Entry*>(entries + at);
                at += entry->length;
                pid_t pid = 0;
                const char* c = entry->name;
                for (; *c >= '0' && *c <= '9'; c++)
                    pid = pid * 10 + (*c - '0');
                if (*c || pid <= 0 || known(pid) || !known(ParentOf(entry->name)))
                    continue;
                found[count++] = pid;
                grew = true;
            }
        }
        close(proc);
    }
    for (size_t i = 1; i < count; i++)
        kill(found[i], SIGKILL);
}

// Runs on the signal of the timer; uses only what a signal handler may:
// write, fork, exec, waitpid, open, read, kill and abort.
void OnExpiry(int)
{
    Say("\nwatchdog: ");
    Say(testName);
    Say(" still runs after its time; the threads' stacks:\n");
    char pid[32];
    snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
    bool dumped = false;
    pid_t child = fork();
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execlp("gdb", "gdb", "-p", pid, "-batch", "-nx", "-ex", "set pagination off", "-ex",
               "thread apply all bt", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child)
        dumped = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!dumped) {
        Say("(no gdb: the stack of the thread that took the signal)\n");
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    }
    EndDescendants();
    Say("watchdog: ");
    Say(testName);
    Say(" hung\n");
    abort();
}

void Arm(int seconds)
{
    itimerspec when = {};
    when.it_value.tv_sec = seconds;
    timer_settime(timer, 0, &when, nullptr);
}

// Arms the timer at the start of each test and disarms it at its end.
class Watchdog : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo& info) override
    {
        snprintf(testName, sizeof testName, "%s.%s", info.test_suite_name(), info.name());
        Arm(budgetSeconds);
    }

    void OnTestEnd(const testing::TestInfo&) override { Arm(0); }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--watchdog=", 11) == 0)
            budgetSeconds = atoi(argv[i] + 11);
    }
    // Listing the tests runs none of them.
    if (budgetSeconds > 0 && !testing::GTEST_FLAG(list_tests)) {
        struct sigaction action = {};
        action.sa_handler = OnExpiry;
        sigaction(SIGRTMIN, &action, nullptr);
        sigevent event = {};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGRTMIN;
        if (timer_create(CLOCK_MONOTONIC, &event, &timer) == 0) {
            // gdb attaches from a child; where the kernel lets only
            // ancestors trace, this process allows it.
            prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
            testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
        }
    }
    return RUN_ALL_TESTS();
}
