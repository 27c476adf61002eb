// Starting programs and waiting for them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <Image.h>
#include <OS.h>

#include "TestVolume.h"

// Runs small shell scripts through load_image and wait_for_thread and checks what comes back.
// WriteScript puts a script at a /boot path of a TestVolume, RunToEnd starts it and waits for its
// exit value, and a script with more to report writes it to a file that ReadHost returns. Each
// test makes its own TestVolume before it starts anything, since the /boot paths are looked up
// there.
extern char** environ;

using vorn::test::TestVolume;

namespace {

// Writes an executable script to a /boot path of the volume.
void WriteScript(const TestVolume& volume, const std::string& path, const std::string& body)
{
    volume.WriteFile(path, "#!/bin/sh\n" + body);
    chmod(volume.Host(path).c_str(), 0755);
}

// Returns the error of load_image if the program does not start, else its exit value; a thread id
// is never negative, so the sign tells the two apart. The vector has no closing null, so the count
// alone tells where the arguments end.
status_t RunToEnd(std::vector<const char*> argv)
{
    thread_id thread =
        load_image(int32(argv.size()), argv.data(), const_cast<const char**>(environ));
    if (thread < 0)
        return thread;
    // No exit status has this value, so a wait that leaves it unset shows up in the caller's
    // comparison.
    status_t exitValue = -12345;
    EXPECT_EQ(wait_for_thread(thread, &exitValue), B_OK);
    return exitValue;
}

std::string ReadHost(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(Process, ExitValuesComeBack)
{
    TestVolume volume;
    WriteScript(volume, "/boot/bin/exit", "exit \"$1\"\n");
    WriteScript(volume, "/boot/bin/killed", "kill -9 $$\n");
    EXPECT_EQ(RunToEnd({"/boot/bin/exit", "0"}), 0);
    EXPECT_EQ(RunToEnd({"/boot/bin/exit", "3"}), 3);
    // Death by a signal is reported as the shell does it, 128 plus the signal number: 137 here.
    EXPECT_EQ(RunToEnd({"/boot/bin/killed"}), 128 + 9);
}

TEST(Process, ProgramsThatCannotStartFailAtOnce)
{
    TestVolume volume;
    volume.WriteFile("/boot/bin/plain", "not executable");
    volume.MakeDirectory("/boot/bin/dir");
    volume.MakeLink("/boot/bin/dangling", volume.Host("/boot/bin/nothing"));

    struct Case
    {
        std::vector<const char*> argv;
        status_t status;
    } cases[] = {
        {{"/boot/bin/missing"}, B_ENTRY_NOT_FOUND},
        {{"/boot/bin/dangling"}, B_ENTRY_NOT_FOUND},
        {{"/boot/bin/dir"}, B_IS_A_DIRECTORY},
        {{"/boot/bin/plain"}, B_PERMISSION_DENIED},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = c.argv;
        thread_id thread =
            load_image(int32(argv.size()), argv.data(), const_cast<const char**>(environ));
        EXPECT_EQ(thread, c.status) << argv[0];
    }
    const char* empty[] = {nullptr};
    EXPECT_EQ(load_image(0, empty, const_cast<const char**>(environ)), B_BAD_VALUE);
    EXPECT_EQ(wait_for_thread(-1, nullptr), B_BAD_THREAD_ID);
}

TEST(Process, ArgumentsArriveIntactAndTheVolumeIsInherited)
{
    TestVolume volume;
    std::string out = volume.Host("/boot/out");
    // Writes each argument followed by a zero byte, then the volume variable.
    WriteScript(volume, "/boot/bin/args",
                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + out +
                    "'\nprintf '%s' \"$VORN_BOOT_VOLUME\" >> '" + out + "'\n");
    // A shell in between would split, expand or drop several of these: the blank, the newline,
    // $HOME, the star and the empty string. The bytes ff and fe are not valid UTF-8 and must pass
    // unchanged.
    std::vector<std::string> args = {"with space", "\"quotes\" 'both'",  "-dash", "--",
                                     "new\nline",  "bad\xff\xfe",        "$HOME", "*",
                                     "",           std::string(255, 'x')};
    std::vector<const char*> argv = {"/boot/bin/args"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    ASSERT_EQ(RunToEnd(argv), 0);

    std::string expected;
    // The zero byte becomes part of the string, and the comparison covers it because std::string
    // goes by length.
    for (const std::string& arg : args)
        expected += arg + '\0';
    expected += volume.Root();
    EXPECT_EQ(ReadHost(out), expected);
}

TEST(Process, ChildSeesTheVolumeEvenWhenTheEnvironmentLacksIt)
{
    TestVolume volume;
    std::string out = volume.Host("/boot/out");
    WriteScript(volume, "/boot/bin/env", "printf '%s' \"$VORN_BOOT_VOLUME\" > '" + out + "'\n");
    const char* argv[] = {"/boot/bin/env", nullptr};
    // The passed environment names another volume, yet the child must see the root of the test's
    // own.
    const char* envp[] = {"PATH=/usr/bin:/bin", "VORN_BOOT_VOLUME=/elsewhere", nullptr};
    thread_id thread = load_image(1, argv, envp);
    ASSERT_GT(thread, 0);
    status_t exitValue;
    ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 0);
    EXPECT_EQ(ReadHost(out), volume.Root());
}
