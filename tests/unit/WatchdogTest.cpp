// The test main's watchdog: a test that hangs is ended, and so are the
// processes it started, which abort would leave running.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "TestVolume.h"

extern char** environ;

namespace {

// The hung test, run in a child process by the test below: it starts a
// process of its own, writes its id to the file VORN_WATCHDOG_HANG names,
// and waits for ever.
TEST(WatchdogHang, RunsWhenAskedTo)
{
    const char* note = getenv("VORN_WATCHDOG_HANG");
    if (!note)
        GTEST_SKIP() << "the hung test of the watchdog's test runs in its child process";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Not on the test's output, which its reader waits to see closed.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t sleeper = -1;
    char sleep[] = "/bin/sleep", seconds[] = "600";
    char* argv[] = {sleep, seconds, nullptr};
    ASSERT_EQ(posix_spawn(&sleeper, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ofstream(note) << sleeper << "\n";
    for (;;)
        pause();
}

TEST(Watchdog, EndsAHungTestAndTheProcessesItStarted)
{
    vorn::test::TestVolume scratch;
    std::string note = scratch.Root() + "/sleeper";
    std::string output;
    // Without gdb on the PATH the watchdog prints the stack of its own
    // thread only, at once. The thread sanitizer would report the calls of
    // the watchdog's handler that are not safe in a signal handler (fork,
    // backtrace), which it makes only once a test has failed.
    const char* sanitizer = getenv("TSAN_OPTIONS");
    std::string options = std::string(sanitizer ? sanitizer : "") + " report_signal_unsafe=0";
    int status = vorn::test::RunProgram({"env", "VORN_WATCHDOG_HANG=" + note, "PATH=/nonexistent",
                                         "TSAN_OPTIONS=" + options,
                                         std::string(VORN_BINARY_DIR) + "/unit_tests",
                                         "--gtest_filter=WatchdogHang.*", "--watchdog=1"},
                                        &output, 40);
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("watchdog: WatchdogHang.RunsWhenAskedTo hung"), std::string::npos)
        << output;
    pid_t sleeper = 0;
    std::ifstream(note) >> sleeper;
    ASSERT_GT(sleeper, 0) << "the hung test started nothing";
    // Killed, it is gone, or a zombie until whoever took it reaps it.
    auto ended = [&] {
        std::string stat;
        std::getline(std::ifstream("/proc/" + std::to_string(sleeper) + "/stat"), stat);
        size_t name = stat.rfind(')');
        return stat.empty() || (name != std::string::npos && stat.compare(name, 3, ") Z") == 0);
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool gone = ended();
    if (!gone)
        kill(sleeper, SIGKILL);
    EXPECT_TRUE(gone) << "the process the hung test started runs on";
}

} // namespace
