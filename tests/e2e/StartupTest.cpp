// Start-up of the real program on boot volumes laid out by hand: the whole
// log, byte for byte, the exit status, and that nothing else is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Fixture.h"
#include "Program.h"
#include "TestVolume.h"

namespace fs = std::filesystem;
using vorn::test::Program;
using vorn::test::TestVolume;

namespace {

const char* const kTools[] = {
    "/boot/beos/apps/Terminal", "/boot/beos/bin/cvs", "/boot/beos/bin/ssh",
    "/boot/beos/bin/wget",      "/boot/beos/bin/zip", "/boot/beos/bin/unzip",
    "/boot/beos/bin/perl",
};

const std::string kBanner = "Starting Vorn Package Manager; version: 1.0.1a2\n"
                            "Written in 2002 by Tolvik Development\n"
                            "\n"
                            "Creating Object: ManagerApp\n";
const std::string kFoundRoot = "CheckPrereqs: found /boot/vorn\n";
const std::string kFoundAllCVS = "CheckPrereqs: found /boot/vorn/packages/CVS\n"
                                 "CheckPrereqs: found /boot/vorn/scripts/CVS\n"
                                 "CheckPrereqs: found /boot/vorn/servers/CVS\n"
                                 "CheckPrereqs: found all CVS directories\n";
const std::string kNoPackagesCVS = "ERROR: did not find /boot/vorn/packages/CVS\n"
                                   "ERROR: could not find all CVS directories\n";
const std::string kPrefs = "Creating Object: Prefs\n"
                           "ERROR: Prefs::Init() not implemented\n";
const std::string kInitFailed = "ERROR: ManagerApp::Init() failed\n";

// The "found" lines of the tools before the one at index `missing` (all
// seven when missing is 7), then the error line of the missing one.
std::string Tools(size_t missing = 7)
{
    std::string lines;
    for (size_t i = 0; i < missing && i < 7; i++)
        lines += std::string("CheckPrereqs: found ") + kTools[i] + "\n";
    if (missing < 7)
        lines += std::string("ERROR: could not find ") + kTools[missing] + "\n";
    return lines;
}

// Every path the start-up looks for, tools as small executable files.
void LayOutFullVolume(const TestVolume& volume)
{
    for (const char* tool : kTools) {
        volume.WriteFile(tool, "#!/bin/sh\nexit 0\n");
        fs::permissions(volume.Host(tool), fs::perms(0755));
    }
    volume.MakeDirectory("/boot/vorn/packages/CVS");
    volume.MakeDirectory("/boot/vorn/scripts/CVS");
    volume.MakeDirectory("/boot/vorn/servers/CVS");
}

// Every entry below the volume with its kind and permission bits, so a run
// that must touch nothing can be compared with the state before it.
std::vector<std::string> Snapshot(const TestVolume& volume)
{
    std::vector<std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(volume.Root(), error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        struct stat info;
        if (lstat(it->path().c_str(), &info) != 0)
            continue;
        char line[64];
        snprintf(line, sizeof line, " %o %lld", unsigned(info.st_mode),
                 static_cast<long long>(S_ISREG(info.st_mode) ? info.st_size : 0));
        entries.push_back(fs::relative(it->path(), volume.Root()).string() + line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

struct Result
{
    int exitStatus = -1;
    std::string log;
    std::string errors;
};

enum class Privileges
{
    Same,
    // The user nobody when the test runs as root, so that permission bits
    // hold and nothing outside the temporary directories can be written.
    Nobody,
};

// Runs the program with no arguments on the current volume; standard output
// and standard error are kept apart. A run that does not end within the
// bound is killed and reported as status -1.
Result RunManager(Privileges privileges, bool closeMainWindow = true, int timeoutSeconds = 60)
{
    Result result;
    std::string closeSocket =
        (fs::temp_directory_path() / ("vorn-startup-" + std::to_string(getpid()) + ".sock"))
            .string();
    setenv("VORN_DISPLAY", "headless", 1);
    setenv("VORN_DISPLAY_CONTROL", closeSocket.c_str(), 1);
    std::string program = std::string(VORN_BINARY_DIR) + "/VornManager";
    int programFd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
    int out[2], err[2];
    if (programFd < 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot prepare " << program;
        return result;
    }
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        if (privileges == Privileges::Nobody && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        char* argv[] = {const_cast<char*>("VornManager"), nullptr};
        fexecve(programFd, argv, environ);
        _exit(127);
    }
    close(programFd);
    close(out[1]);
    close(err[1]);

    int status = 0;
    bool closed = false;
    bool reading[2] = {true, true};
    int fds[2] = {out[0], err[0]};
    std::string* sinks[2] = {&result.log, &result.errors};
    for (int waited = 0; (reading[0] || reading[1]) && waited < timeoutSeconds * 10; waited++) {
        struct pollfd ready[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        for (int i = 0; i < 2; i++)
            ready[i].fd = reading[i] ? fds[i] : -1;
        if (closeMainWindow && !closed) {
            // A start-up that succeeds opens the main window and runs until
            // it is closed, so the run closes it as a person would.
            display::JsonValue windows = vorn::test::SendRequest(closeSocket, "windows")["windows"];
            for (size_t i = 0; i < windows.Size(); i++) {
                if (windows[i]["title"].AsString() == "Vorn Package Manager" &&
                    windows[i]["shown"].AsBool()) {
                    vorn::test::SendRequest(closeSocket,
                                            "close " + std::to_string(windows[i]["id"].AsInt()));
                    closed = true;
                }
            }
        }
        if (poll(ready, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; i++) {
            if (!(ready[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            ssize_t got = read(fds[i], buffer, sizeof buffer);
            if (got > 0)
                sinks[i]->append(buffer, size_t(got));
            else
                reading[i] = false;
        }
    }
    if (reading[0] || reading[1]) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "VornManager did not end within " << timeoutSeconds << " s";
    } else {
        waitpid(child, &status, 0);
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out[0]);
    close(err[0]);
    unsetenv("VORN_DISPLAY_CONTROL");
    return result;
}

// The start-up log: exactly `expected`, and when the main window opens,
// followed by the window's own lines.
void ExpectStartupLog(const std::string& log, const std::string& expected, bool windowOpens)
{
    if (!windowOpens) {
        EXPECT_EQ(log, expected);
        return;
    }
    EXPECT_EQ(log.substr(0, expected.size()), expected);
    EXPECT_EQ(log.substr(expected.size())
                  .rfind("Creating Object: ManagerWindow\n"
                         "ERROR: ManagerWindow::Init() not implemented\n"
                         "Creating Object: PackageList\n",
                         0),
              0u)
        << log;
}

struct StartupCase
{
    std::string name;
    // Changes the full volume into the case's volume.
    std::function<void(const TestVolume&)> prepare;
    std::string log;
    // What the shell sees: the low 8 bits of the status main returns.
    int exitStatus;
    // Run without privileges, so that permission bits hold.
    bool unprivileged = false;
    // The run may create /boot/vorn; nothing else may change.
    bool createsRoot = false;
};

void PrintTo(const StartupCase& c, std::ostream* os)
{
    *os << c.name;
}

void Replace(const TestVolume& volume, const char* path, const std::function<void()>& with)
{
    volume.Remove(path);
    with();
}

std::vector<StartupCase> Cases()
{
    std::vector<StartupCase> cases = {
        {"EveryPathPresent", [](const TestVolume&) {},
         kBanner + kFoundRoot + kFoundAllCVS + Tools() + kPrefs, 0},
        {"NoRootDirectory", [](const TestVolume& v) { v.Remove("/boot/vorn"); },
         kBanner + "CheckPrereqs: created /boot/vorn\n" + kNoPackagesCVS + Tools() + kPrefs, 0,
         false, true},
        {"RootIsAPlainFile",
         [](const TestVolume& v) {
             Replace(v, "/boot/vorn", [&] { v.WriteFile("/boot/vorn", "x"); });
         },
         kBanner + "ERROR: unknown error finding /boot/vorn\n" + kNoPackagesCVS + Tools() + kPrefs,
         0},
        {"RootIsADanglingLink",
         [](const TestVolume& v) {
             Replace(v, "/boot/vorn", [&] { v.MakeLink("/boot/vorn", v.Host("/boot/nowhere")); });
         },
         kBanner + "ERROR: could not find/create /boot/vorn\n" + kNoPackagesCVS + Tools() + kPrefs,
         0},
        {"RootCannotBeCreated",
         [](const TestVolume& v) {
             v.Remove("/boot/vorn");
             fs::permissions(v.Root(), fs::perms(0555));
         },
         kBanner + "ERROR: could not find/create /boot/vorn\n" + kNoPackagesCVS + Tools() + kPrefs,
         0, true},
        {"NoPackagesCVS", [](const TestVolume& v) { v.Remove("/boot/vorn/packages/CVS"); },
         kBanner + kFoundRoot + kNoPackagesCVS + Tools() + kPrefs, 0},
        {"PackagesCVSIsAPlainFile",
         [](const TestVolume& v) {
             Replace(v, "/boot/vorn/packages/CVS",
                     [&] { v.WriteFile("/boot/vorn/packages/CVS", ""); });
         },
         kBanner + kFoundRoot + kNoPackagesCVS + Tools() + kPrefs, 0},
        {"NoScriptsCVS", [](const TestVolume& v) { v.Remove("/boot/vorn/scripts/CVS"); },
         kBanner + kFoundRoot + "CheckPrereqs: found /boot/vorn/packages/CVS\n" +
             "ERROR: did not find /boot/vorn/scripts/CVS\n" +
             "ERROR: could not find all CVS directories\n" + Tools() + kPrefs,
         0},
        {"NoServersCVS", [](const TestVolume& v) { v.Remove("/boot/vorn/servers/CVS"); },
         kBanner + kFoundRoot + "CheckPrereqs: found /boot/vorn/packages/CVS\n" +
             "CheckPrereqs: found /boot/vorn/scripts/CVS\n" +
             "ERROR: did not find /boot/vorn/servers/CVS\n" +
             "ERROR: could not find all CVS directories\n" + Tools() + kPrefs,
         0},
        {"MarkerIsADirectory",
         [](const TestVolume& v) { v.MakeDirectory("/boot/vorn/config/_firstinstall_"); },
         kBanner + kFoundRoot + kFoundAllCVS + Tools() + kPrefs, 0},
        {"ToolIsADanglingLink",
         [](const TestVolume& v) {
             Replace(v, "/boot/beos/bin/cvs",
                     [&] { v.MakeLink("/boot/beos/bin/cvs", v.Host("/boot/nowhere")); });
         },
         kBanner + kFoundRoot + kFoundAllCVS + Tools(1) + kInitFailed, 0x03},
        {"ToolIsALinkToAFile",
         [](const TestVolume& v) {
             Replace(v, "/boot/beos/bin/perl",
                     [&] { v.MakeLink("/boot/beos/bin/perl", "/bin/sh"); });
         },
         kBanner + kFoundRoot + kFoundAllCVS + Tools() + kPrefs, 0},
        // B_IS_A_DIRECTORY, 0x80006009.
        {"ToolIsADirectory",
         [](const TestVolume& v) {
             Replace(v, "/boot/beos/bin/zip", [&] { v.MakeDirectory("/boot/beos/bin/zip"); });
         },
         kBanner + kFoundRoot + kFoundAllCVS + Tools(4) + kInitFailed, 0x09},
        // B_BAD_TYPE, 0x80000004; opening the FIFO must not block.
        {"ToolIsAFifo",
         [](const TestVolume& v) {
             Replace(v, "/boot/beos/bin/wget",
                     [&] { mkfifo(v.Host("/boot/beos/bin/wget").c_str(), 0644); });
         },
         kBanner + kFoundRoot + kFoundAllCVS + Tools(3) + kInitFailed, 0x04},
        // B_PERMISSION_DENIED, 0x80000002.
        {"ToolIsUnreadable",
         [](const TestVolume& v) { fs::permissions(v.Host("/boot/beos/bin/unzip"), fs::perms(0)); },
         kBanner + kFoundRoot + kFoundAllCVS + Tools(5) + kInitFailed, 0x02, true},
        // A tool missing on a volume that is bad in other ways too.
        {"NoRootAndNoTerminal",
         [](const TestVolume& v) {
             v.Remove("/boot/vorn");
             v.Remove("/boot/beos/apps/Terminal");
         },
         kBanner + "CheckPrereqs: created /boot/vorn\n" + kNoPackagesCVS + Tools(0) + kInitFailed,
         0x03, false, true},
    };
    // Each tool missing in turn: B_ENTRY_NOT_FOUND, 0x80006003.
    for (size_t i = 0; i < 7; i++) {
        const char* tool = kTools[i];
        cases.push_back({"Missing" + fs::path(tool).filename().string(),
                         [tool](const TestVolume& v) { v.Remove(tool); },
                         kBanner + kFoundRoot + kFoundAllCVS + Tools(i) + kInitFailed, 0x03});
    }
    return cases;
}

class StartupTest : public testing::TestWithParam<StartupCase>
{
};

TEST_P(StartupTest, LogStatusAndVolume)
{
    const StartupCase& c = GetParam();
    TestVolume volume;
    LayOutFullVolume(volume);
    // An unprivileged run must be able to enter the volume.
    if (c.unprivileged)
        fs::permissions(volume.Root(), fs::perms(0755));
    c.prepare(volume);
    std::vector<std::string> before = Snapshot(volume);

    Result result = RunManager(c.unprivileged ? Privileges::Nobody : Privileges::Same);
    ExpectStartupLog(result.log, c.log, c.exitStatus == 0);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.errors;

    std::vector<std::string> after = Snapshot(volume);
    if (c.createsRoot) {
        struct stat info;
        ASSERT_EQ(lstat(volume.Host("/boot/vorn").c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0775u);
        std::erase_if(after, [](const std::string& entry) { return entry.rfind("vorn ", 0) == 0; });
    }
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Volumes, StartupTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<StartupCase>& info) {
                             return info.param.name;
                         });

// A CVS Get or Update killed between moving a module aside and moving its
// new copy in leaves the module missing; start-up puts it back from the
// staging folder its journal names (the new copy, else the old one) and
// touches nothing else, so the scripts of the servers module can run again.
TEST(StartupSwapTest, AModuleMissingMidSwapIsPutBackFromTheJournal)
{
    struct Case
    {
        const char* copy;
        std::string log;
    };
    const Case cases[] = {
        {"servers", "CheckPrereqs: moved the new copy of /boot/vorn/servers back into place from "
                    "/boot/vorn/tmp/cvs-swap\n"},
        {"old-servers", "CheckPrereqs: moved the old copy of /boot/vorn/servers back into place "
                        "from /boot/vorn/tmp/cvs-swap\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy);
        TestVolume volume;
        LayOutFullVolume(volume);
        volume.Remove("/boot/vorn/servers");
        volume.WriteFile(std::string("/boot/vorn/tmp/get.x/") + c.copy + "/0/get.sh", "new\n");
        volume.MakeDirectory(std::string("/boot/vorn/tmp/get.x/") + c.copy + "/CVS");
        volume.WriteFile("/boot/vorn/tmp/cvs-swap", "stage get.x\nmodule servers 1\n");
        Result result = RunManager(Privileges::Same);
        ExpectStartupLog(result.log, kBanner + kFoundRoot + c.log + kFoundAllCVS + Tools() + kPrefs,
                         true);
        EXPECT_EQ(vorn::test::ReadHostFile(volume.Host("/boot/vorn/servers/0/get.sh")), "new\n");
        EXPECT_TRUE(fs::exists(volume.Host("/boot/vorn/tmp/cvs-swap")))
            << "the journal is left for the next Get or Update";
    }

    // A journal that names anything but a staging folder is not followed.
    for (const char* stage : {"../../elsewhere", "packages", "get.x/../../elsewhere"}) {
        SCOPED_TRACE(stage);
        TestVolume volume;
        LayOutFullVolume(volume);
        volume.Remove("/boot/vorn/servers");
        volume.MakeDirectory("/boot/elsewhere/servers/CVS");
        volume.WriteFile("/boot/vorn/tmp/cvs-swap", std::string("stage ") + stage + "\n");
        Result result = RunManager(Privileges::Same);
        EXPECT_EQ(result.log.find("moved the"), std::string::npos) << result.log;
        EXPECT_FALSE(fs::exists(volume.Host("/boot/vorn/servers")));
    }
}

// A journal while another process holds the CVS lock is a Get or Update
// swapping now: start-up waits a few seconds for it, never restores under
// it, and sees the modules as the swap leaves them. One holder keeps the
// lock throughout, so the module stays missing (its owner or the next Get
// completes the journal); the other moves the new copy in, takes the
// journal away and lets go while start-up waits.
TEST(StartupSwapTest, AStartWhileAnotherProcessHoldsTheCVSLockDoesNotRestore)
{
    const std::string kServersMissing = "CheckPrereqs: found /boot/vorn/packages/CVS\n"
                                        "CheckPrereqs: found /boot/vorn/scripts/CVS\n"
                                        "ERROR: did not find /boot/vorn/servers/CVS\n"
                                        "ERROR: could not find all CVS directories\n";
    struct Case
    {
        const char* name;
        bool holderFinishes;
        std::string log;
    };
    const Case cases[] = {
        {"held throughout", false,
         "CheckPrereqs: a CVS Get or Update holds /boot/vorn/tmp/.cvs-lock; its swap in "
         "/boot/vorn/tmp/cvs-swap is left to it\n" +
             kServersMissing},
        {"the holder finishes the swap", true, kFoundAllCVS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestVolume volume;
        LayOutFullVolume(volume);
        volume.Remove("/boot/vorn/servers");
        volume.WriteFile("/boot/vorn/tmp/get.x/servers/0/get.sh", "new\n");
        volume.MakeDirectory("/boot/vorn/tmp/get.x/servers/CVS");
        volume.WriteFile("/boot/vorn/tmp/cvs-swap", "stage get.x\nmodule servers 1\n");
        int lock = open(volume.Host("/boot/vorn/tmp/.cvs-lock").c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
        std::thread holder;
        if (c.holderFinishes) {
            holder = std::thread([&volume, lock] {
                usleep(1000000);
                rename(volume.Host("/boot/vorn/tmp/get.x/servers").c_str(),
                       volume.Host("/boot/vorn/servers").c_str());
                unlink(volume.Host("/boot/vorn/tmp/cvs-swap").c_str());
                flock(lock, LOCK_UN);
            });
        }
        Result result = RunManager(Privileges::Same);
        if (holder.joinable())
            holder.join();
        close(lock);
        ExpectStartupLog(result.log, kBanner + kFoundRoot + c.log + Tools() + kPrefs, true);
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        if (c.holderFinishes) {
            EXPECT_EQ(vorn::test::ReadHostFile(volume.Host("/boot/vorn/servers/0/get.sh")),
                      "new\n");
        } else {
            EXPECT_FALSE(fs::exists(volume.Host("/boot/vorn/servers")));
            EXPECT_TRUE(fs::exists(volume.Host("/boot/vorn/tmp/get.x/servers/0/get.sh")));
            EXPECT_TRUE(fs::exists(volume.Host("/boot/vorn/tmp/cvs-swap")));
        }
    }
}

// A volume that is the host's own /boot, however it is named, ends the
// program before it writes a line or touches anything. The runs are the
// user nobody's, so a program that did not refuse could not change the
// host's /boot either.
TEST(StartupHostBootTest, TheHostsOwnBootIsRefused)
{
    TestVolume volume;
    // The links lie in the volume, which nobody must be able to pass.
    fs::permissions(volume.Root(), fs::perms(0755));
    volume.MakeLink("/boot/host-boot", "/boot");
    volume.MakeLink("/boot/host-root", "/");
    const std::string names[] = {
        "/boot",
        "/boot/",
        "/boot//",
        "/boot/../boot",
        "/boot/missing/volume",
        volume.Host("/boot/host-boot"),
        volume.Host("/boot/host-boot/inside"),
        volume.Host("/boot/host-root/boot"),
    };
    auto hostBoot = [] {
        std::vector<std::string> entries;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator("/boot", error);
             it != fs::recursive_directory_iterator(); it.increment(error))
            entries.push_back(it->path().string());
        return entries;
    };
    const std::vector<std::string> before = hostBoot();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        setenv("VORN_BOOT_VOLUME", name.c_str(), 1);
        Result result = RunManager(Privileges::Nobody, false);
        EXPECT_NE(result.exitStatus, 0);
        EXPECT_EQ(result.log, "");
        EXPECT_NE(result.errors.find("the host's own /boot"), std::string::npos) << result.errors;
        EXPECT_EQ(hostBoot(), before);
    }
    setenv("VORN_BOOT_VOLUME", volume.Root().c_str(), 1);
}

// A first start from the desktop's menu, with no boot volume yet: the
// default volume is laid out by the installer beside the program and the
// main window opens. A volume that is there, or that was named, is left as
// it is.
TEST(StartupFirstStartTest, TheDefaultVolumeIsLaidOutAndTheMainWindowOpens)
{
    TestVolume scratch;
    const std::string home = scratch.Root() + "/home";
    const std::string runtime = scratch.Root() + "/run";
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms(0700));
    const std::string root = home + "/.local/share/vorn/boot";
    const std::string line = "VornManager: laid out a new boot volume in " + root + "\n";
    Program::Launch launch;
    launch.environment = {"HOME=" + home,
                          "XDG_DATA_HOME=", "VORN_BOOT_VOLUME=", "XDG_RUNTIME_DIR=" + runtime};
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "the first start" : "the next start");
        Program program(launch);
        int main = program.WaitForWindow("Vorn Package Manager");
        ASSERT_GE(main, 0) << program.Log() << program.Errors();
        std::string log = program.Log();
        EXPECT_EQ(log.find(line) != std::string::npos, first) << log;
        if (first) {
            EXPECT_LT(log.find(line), log.find("CheckPrereqs: found /boot/vorn")) << log;
        }
        EXPECT_TRUE(fs::exists(root + "/beos/apps/Terminal"));
        EXPECT_TRUE(fs::exists(root + "/vorn/servers/0/config"));
        program.Send("menu " + std::to_string(main) + " File Quit");
        EXPECT_EQ(program.WaitForExit(20000), 0);
    }

    launch.volume = scratch.Root() + "/named";
    launch.environment = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime};
    Program named(launch);
    named.WaitForExit(20000);
    EXPECT_EQ(named.Log().find("laid out a new boot volume"), std::string::npos) << named.Log();
    EXPECT_FALSE(fs::exists(launch.volume + "/beos"));
}

#ifdef VORN_HAVE_SDL2
// A desktop named but gone (a DISPLAY whose X server has ended): SDL would
// fall back to a driver that shows nothing; the program says that it found
// no desktop and runs on the headless screen.
TEST(StartupScreenTest, ADisplayWithoutAServerIsSaidAndTheHeadlessScreenServes)
{
    TestVolume volume;
    std::string display = ":187";
    ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X187")) << "an X server answers on " << display;
    ASSERT_TRUE(InstallVolume(volume));
    AddCheckout(volume);
    Program::Launch launch;
    launch.volume = volume.Root();
    launch.display = display;
    Program program(launch);
    ASSERT_GE(program.WaitForWindow("Vorn Package Manager"), 0) << program.Errors();
    std::string errors = program.Errors();
    EXPECT_NE(errors.find("display: SDL found no desktop to show windows on"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("using headless"), std::string::npos) << errors;
}
#endif

// The Terminal stand-in of these runs: it writes its arguments, one a line,
// next to the volume's root and ends with the given status.
void InstallRecordingTerminal(const TestVolume& volume, int exitValue, bool executable = true)
{
    volume.WriteFile(
        "/boot/beos/apps/Terminal",
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$VORN_BOOT_VOLUME/terminal-args\"\nexit " +
            std::to_string(exitValue) + "\n");
    fs::permissions(volume.Host("/boot/beos/apps/Terminal"), fs::perms(executable ? 0755 : 0644));
}

std::string ReadFile(const std::string& path)
{
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return "(missing)";
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    fclose(file);
    return text;
}

const std::string kMarkerLines = "CheckPrereqs: found /boot/vorn/config/_firstinstall_\n"
                                 "\t(that means this is the first run after an install, or that "
                                 "previous failed)\n";
const std::string kFirstInstallSession =
    "Creating Object: TerminalSession\n"
    "TerminalSession command line is: \"/boot/beos/apps/Terminal -t Vorn Manager: Vorn Manager "
    "firstinstall.pl script /boot/beos/bin/perl /boot/vorn/scripts/firstinstall.pl STAYOPEN\"\n";
const std::string kSessionFailed = "ERROR: terminalSession::Exec() failed\n";
const std::string kSessionEnd = "Destroying Object: TerminalSession\n";

TEST(StartupMarkerTest, TheMarkerRunsTheFirstInstallScriptAndItsStatusEndsStartUp)
{
    struct Case
    {
        int terminalExit;
        bool executable;
        std::string log;
        int exitStatus;
        const char* arguments;
    };
    const std::string start = kBanner + kFoundRoot + kFoundAllCVS + kMarkerLines + Tools() +
                              kPrefs + kFirstInstallSession;
    const char* arguments = "-t\nVorn Manager: Vorn Manager firstinstall.pl script\n"
                            "/boot/beos/bin/perl\n/boot/vorn/scripts/firstinstall.pl\nSTAYOPEN\n";
    const Case cases[] = {
        {0, true, start + kSessionEnd, 0, arguments},
        {7, true, start + kSessionFailed + kSessionEnd + kInitFailed, 7, arguments},
        // The Terminal cannot be started: B_PERMISSION_DENIED, 0x80000002.
        {0, false, start + kSessionFailed + kSessionEnd + kInitFailed, 0x02, "(missing)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Terminal exit " << c.terminalExit
                                        << (c.executable ? "" : ", not executable"));
        TestVolume volume;
        LayOutFullVolume(volume);
        InstallRecordingTerminal(volume, c.terminalExit, c.executable);
        volume.WriteFile("/boot/vorn/config/_firstinstall_", "");
        std::vector<std::string> before = Snapshot(volume);

        // A start-up that fails ends the process by itself, main window or
        // not; only a successful one runs until its window is closed.
        Result result = RunManager(Privileges::Same, c.exitStatus == 0);
        // The main window opens whatever the first install's status; a
        // failure is reported after it.
        bool failed = c.exitStatus != 0;
        std::string head = failed ? c.log.substr(0, c.log.size() - kInitFailed.size()) : c.log;
        ExpectStartupLog(failed ? result.log.substr(0, result.log.rfind(kInitFailed)) : result.log,
                         head, true);
        if (failed) {
            EXPECT_EQ(result.log.substr(result.log.size() - kInitFailed.size()), kInitFailed);
        }
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.errors;
        EXPECT_EQ(ReadFile(volume.Host("/boot/terminal-args")), c.arguments);
        // The marker stays; only the stand-in's record is new.
        volume.Remove("/boot/terminal-args");
        EXPECT_EQ(Snapshot(volume), before);
    }
}

} // namespace
