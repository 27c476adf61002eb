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

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <sys/prctl.h>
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

// Runs on the signal of the timer; uses only what a signal handler may:
// write, fork, exec, waitpid and abort.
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
