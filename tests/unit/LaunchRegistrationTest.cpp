// Single launch: one registration per signature and boot volume, handed
// over to while it runs, taken over once its process has gone.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <LaunchRegistration.h>

namespace fs = std::filesystem;
using vorn::LaunchRegistration;
using Result = LaunchRegistration::Result;

namespace {

// Half of what identifies a registration; the volume path is the other half, and the tests vary
// one while holding the other.
const char kSignature[] = "application/x-vnd.Test-Launch";

// A private runtime directory, and volumes in a folder of their own.
class LaunchRegistrationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs this writable string;
        // afterwards pattern holds the real directory name.
        std::string pattern = (fs::temp_directory_path() / "vorn-launch-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        top = pattern;
        runtime = top + "/runtime";
        // The mode matters: the last test shows that a 0755 directory is passed over in favour of
        // the fallback.
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        for (const char* name : {"one", "two"})
            fs::create_directory(top + "/" + name);
        // The value is copied before setenv replaces it, since the pointer from getenv leads into
        // the environment itself. hadRuntime keeps an unset variable apart from one set to an
        // empty value.
        const char* old = getenv("XDG_RUNTIME_DIR");
        hadRuntime = old != nullptr;
        if (old)
            previousRuntime = old;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }

    void TearDown() override
    {
        if (hadRuntime)
            setenv("XDG_RUNTIME_DIR", previousRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        // With an error_code, remove_all reports a failure instead of throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(top, ignored);
    }

    // Only joins the path. It neither creates nor resolves anything, so a name such as "link" can
    // be asked for before it exists.
    std::string Volume(const char* name) const { return top + "/" + name; }

    std::string top;
    std::string runtime;
    bool hadRuntime = false;
    std::string previousRuntime;
};

// The folder at `path` is the user's `uid`, not a link and of mode 0700.
void ExpectOwnFolder(const std::string& path, uid_t uid)
{
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << path;
    EXPECT_EQ(info.st_mode & 07777, 0700u) << path;
    EXPECT_EQ(info.st_uid, uid) << path;
}

// RuntimeDirectory as the user `uid` finds it without a runtime directory,
// with the home `home`: asked in a child that runs as that user.
std::string RuntimeDirectoryOf(uid_t uid, const std::string& home)
{
    int answer[2];
    if (pipe(answer) != 0)
        return "(no pipe)";
    pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        setenv("XDG_RUNTIME_DIR", "", 1);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_STATE_HOME");
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
            _exit(1);
        std::string found = LaunchRegistration::RuntimeDirectory();
        _exit(write(answer[1], found.data(), found.size()) == ssize_t(found.size()) ? 0 : 1);
    }
    close(answer[1]);
    std::string found;
    char buffer[512];
    ssize_t got;
    while (child > 0 && (got = read(answer[0], buffer, sizeof buffer)) > 0)
        found.append(buffer, size_t(got));
    close(answer[0]);
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return "(the child failed)";
    return found;
}

} // namespace

TEST_F(LaunchRegistrationTest, ALaterStartHandsOverAndTheRunningOneActivates)
{
    // Atomic, so the callback may raise it from whatever thread it runs on.
    std::atomic<int> activations{0};
    LaunchRegistration first(kSignature, Volume("one"), [&] { activations++; });
    ASSERT_EQ(first.Register(), Result::Registered) << first.Error();
    EXPECT_EQ(fs::path(first.Path()).parent_path(), fs::path(runtime));
    struct stat info;
    // lstat does not follow links, so a symbolic link at this path would fail the socket check.
    ASSERT_EQ(lstat(first.Path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Two passes show that the first instance goes on answering after one hand-over. The count is
    // read with no wait, so the callback must have run by the time Register returns: 1 after the
    // first pass, 2 after the second.
    for (int start = 1; start <= 2; start++) {
        LaunchRegistration later(kSignature, Volume("one"),
                                 [] { ADD_FAILURE() << "a later start activated"; });
        EXPECT_EQ(later.Register(), Result::HandedOver) << later.Error();
        EXPECT_EQ(activations.load(), start);
    }
}

TEST_F(LaunchRegistrationTest, OnlyTheSameSignatureOnTheSameResolvedVolumeHandsOver)
{
    fs::create_directory_symlink(Volume("one"), Volume("link"));
    // The link and the "two/../one" spelling both resolve to volume one and so meet the running
    // instance. Changing either the directory or the signature gives a registration of its own.
    struct Case
    {
        const char* signature;
        std::string volume;
        Result expected;
    } cases[] = {
        {kSignature, Volume("one"), Result::HandedOver},
        {kSignature, Volume("link"), Result::HandedOver},
        {kSignature, Volume("two") + "/../one", Result::HandedOver},
        {kSignature, Volume("two"), Result::Registered},
        {"application/x-vnd.Test-Other", Volume("one"), Result::Registered},
    };
    LaunchRegistration first(kSignature, Volume("one"), [] {});
    ASSERT_EQ(first.Register(), Result::Registered) << first.Error();
    for (const Case& each : cases) {
        // Destroyed at the end of each pass, so a row that registers leaves nothing running for
        // the rows after it.
        LaunchRegistration later(each.signature, each.volume, [] {});
        EXPECT_EQ(later.Register(), each.expected) << each.signature << " on " << each.volume;
    }
}

TEST_F(LaunchRegistrationTest, AKilledInstanceIsTakenOverAndAnEndedOneLeavesNothing)
{
    // The child reports through this pipe once Register has returned; without it the kill could
    // come before there is a socket to leave behind.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LaunchRegistration held(kSignature, Volume("one"), [] {});
        char done = held.Register() == Result::Registered ? 'y' : 'n';
        (void)!write(ready[1], &done, 1);
        pause();
        // _exit keeps the child out of the rest of the test and out of TearDown, which would
        // delete the directory it shares with the parent.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 instead
    // of blocking.
    close(ready[1]);
    char done = 0;
    ASSERT_EQ(read(ready[0], &done, 1), 1);
    close(ready[0]);
    ASSERT_EQ(done, 'y');
    // SIGKILL cannot be caught, so the destructor of held does not run and its files remain.
    // waitpid then makes sure the process has gone before the next start.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The killed instance's socket is still there.
    ASSERT_EQ(std::distance(fs::directory_iterator(runtime), fs::directory_iterator()), 2);

    {
        std::atomic<int> activations{0};
        LaunchRegistration next(kSignature, Volume("one"), [&] { activations++; });
        ASSERT_EQ(next.Register(), Result::Registered) << next.Error();
        // Shows that the registration taken over really answers, rather than merely replacing the
        // old files.
        LaunchRegistration later(kSignature, Volume("one"), [] {});
        EXPECT_EQ(later.Register(), Result::HandedOver) << later.Error();
        EXPECT_EQ(activations.load(), 1);
    }
    // Both objects were destroyed at the end of the block, and with them must go every entry in
    // the directory, including what the killed process left.
    EXPECT_TRUE(fs::is_empty(runtime));
    LaunchRegistration after(kSignature, Volume("one"), [] {});
    EXPECT_EQ(after.Register(), Result::Registered) << after.Error();
}

TEST_F(LaunchRegistrationTest, StartsAtTheSameInstantGiveOneInstance)
{
    constexpr int kStarts = 8;
    // The children wait at the gate, then all register at once; the one that
    // wins stays until the others have handed over to it.
    int gate[2], hold[2];
    // Nothing is ever written to either pipe. A read on them returns only at end of file, which
    // comes when the last copy of the write end is closed.
    ASSERT_EQ(pipe(gate), 0);
    ASSERT_EQ(pipe(hold), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kStarts; i++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each child drops its inherited write ends; a copy kept open here would hold back the
            // end of file for itself and its siblings.
            close(gate[1]);
            close(hold[1]);
            char byte;
            (void)!read(gate[0], &byte, 1);
            LaunchRegistration start(kSignature, Volume("one"), [] {});
            Result result = start.Register();
            if (result == Result::Registered)
                (void)!read(hold[0], &byte, 1);
            // Exit codes carry the result to the parent: 10 registered, 20 handed over, 30
            // anything else.
            _exit(result == Result::Registered ? 10 : result == Result::HandedOver ? 20 : 30);
        }
        children.push_back(child);
    }
    close(gate[0]);
    close(hold[0]);
    // Releases the children. As end of file also needs every child to have closed its own copy,
    // none gets through before all have reached the gate.
    close(gate[1]);

    int handedOver = 0;
    // Reaps seven of the eight while hold[1] is still open. The winner is blocked on that pipe, so
    // it cannot be among them.
    for (int left = kStarts; left > 1; left--) {
        int status = 0;
        ASSERT_GT(waitpid(-1, &status, 0), 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 20)
            handedOver++;
        else
            ADD_FAILURE() << "a start ended with " << WEXITSTATUS(status) << " while one ran";
    }
    // The last one left is the one that registered.
    close(hold[1]);
    int status = 0;
    ASSERT_GT(waitpid(-1, &status, 0), 0);
    ASSERT_TRUE(WIFEXITED(status));
    int registered = WEXITSTATUS(status) == 10 ? 1 : 0;
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(handedOver, kStarts - 1);
}

TEST_F(LaunchRegistrationTest, ARuntimeDirectoryOthersCanReachIsNotUsed)
{
    // For user id 1000 this is /tmp/vorn-1000. It lies outside top, so TearDown does not remove
    // it.
    std::string fallback = "/tmp/vorn-" + std::to_string(getuid());
    std::string open = top + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    // mkdir's mode is cut by the umask; under 077 the directory would come out as 0700 and no
    // longer be open to others.
    chmod(open.c_str(), 0755);
    struct Case
    {
        std::string value;
        std::string expected;
    } cases[] = {
        {runtime, runtime},           {open, fallback}, {"relative/dir", fallback},
        {top + "/missing", fallback}, {"", fallback},
    };
    for (const Case& each : cases) {
        setenv("XDG_RUNTIME_DIR", each.value.c_str(), 1);
        EXPECT_EQ(LaunchRegistration::RuntimeDirectory(), each.expected) << each.value;
    }
    // The fallback must exist by now, closed to everyone but the user and owned by them.
    struct stat info;
    ASSERT_EQ(lstat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
}

// Without a runtime directory /tmp/vorn-UID is used only when it is the
// user's own with mode 0700; whatever else stands at its name (another
// user's folder made first, one open to others, a link, a file) is passed
// over for the folder in the home, made private as well. Another user's
// folders at both names leave none. The user is one of no account on this
// machine, its uid this test's own, so the real /tmp/vorn-UID of anyone
// else is never touched.
TEST_F(LaunchRegistrationTest, AFallbackFolderThatIsNotTheUsersOwnIsPassedOver)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as a second user and give folders to a third";
    const uid_t user = 200000 + uid_t(getpid() % 100000);
    const uid_t other = 65534;
    const std::string temporary = "/tmp/vorn-" + std::to_string(user);
    const std::string home = top + "/home";
    const std::string state = home + "/.local/state/vorn/run";
    const std::string target = top + "/target";
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    auto folder = [](const std::string& path, mode_t mode, uid_t owner) {
        fs::create_directories(path);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    };
    struct Case
    {
        const char* name;
        std::function<void()> plant;
        std::string expected;
    };
    const Case cases[] = {
        {"missing", [] {}, temporary},
        {"the user's own, 0700", [&] { folder(temporary, 0700, user); }, temporary},
        {"another user's, 0700", [&] { folder(temporary, 0700, other); }, state},
        {"the user's own, open to others", [&] { folder(temporary, 0755, user); }, state},
        {"the user's own, 0500", [&] { folder(temporary, 0500, user); }, state},
        {"a link to the user's own 0700 folder",
         [&] {
             folder(target, 0700, user);
             fs::create_directory_symlink(target, temporary);
             ASSERT_EQ(lchown(temporary.c_str(), user, user), 0);
         },
         state},
        {"the user's own file",
         [&] {
             ASSERT_EQ(close(creat(temporary.c_str(), 0600)), 0);
             ASSERT_EQ(chown(temporary.c_str(), user, user), 0);
         },
         state},
        {"another user's at both names",
         [&] {
             folder(temporary, 0700, other);
             folder(state, 0700, other);
         },
         ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::error_code ignored;
        for (const std::string& path : {temporary, home, target})
            fs::remove_all(path, ignored);
        folder(home, 0700, user);
        each.plant();
        EXPECT_EQ(RuntimeDirectoryOf(user, home), each.expected);
        if (!each.expected.empty())
            ExpectOwnFolder(each.expected, user);
    }
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
}
