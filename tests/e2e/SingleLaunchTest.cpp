// The program runs once per boot volume: a later start hands over to the
// running one, whose main window comes to the front, and ends.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <LaunchRegistration.h>

#include "Fixture.h"
#include "Program.h"
#include "TestVolume.h"

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

const char kTitle[] = "Vorn Package Manager";
// Ends in a blank because ExpectHandedOver appends the volume's path to it.
const char kHandedOver[] = "application/x-vnd.Tolvik-VornManager already runs on the boot volume ";

// A runtime directory of the test's own, shared by the programs it starts.
struct Runtime
{
    Runtime()
    {
        // mkdtemp replaces the six X in the string's own buffer, so pattern holds the finished
        // name afterwards. If the call fails, path stays empty.
        std::string pattern = (fs::temp_directory_path() / "vorn-runtime-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~Runtime()
    {
        // The error_code overload reports failures without throwing, which a destructor must not
        // do. The tests declare Runtime before their programs, so it is destroyed after them and
        // the directory outlives every program using it.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string Variable() const { return "XDG_RUNTIME_DIR=" + path; }
    std::string path;
};

// An id that is not in the list counts as not active.
bool WindowActive(Program& program, int id)
{
    display::JsonValue windows = program.Send("windows")["windows"];
    for (size_t i = 0; i < windows.Size(); i++) {
        if (windows[i]["id"].AsInt() == id)
            return windows[i]["active"].AsBool();
    }
    return false;
}

// Polls every 20 ms, so the default of 10000 gives 500 tries and then one last check after the
// final sleep. Time spent inside the condition is not counted, so the real wait can be longer.
bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (condition())
            return true;
        usleep(20000);
    }
    return condition();
}

// What a start that handed over shows: its line, and no trace of a start-up
// of its own (no prerequisite check, no scan, no screen).
void ExpectHandedOver(Program& later, const std::string& volume)
{
    std::string log = later.Log();
    // The log names the volume with links resolved, so the path is made canonical before
    // comparing.
    std::string line = kHandedOver + fs::canonical(volume).string();
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find("Creating Object: ManagerApp"), std::string::npos) << log;
    EXPECT_EQ(log.find("CheckPrereqs"), std::string::npos) << log;
    EXPECT_EQ(log.find("PackageList::Init()"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(later.Socket())) << "the later start opened a screen";
}

} // namespace

TEST(SingleLaunch, ASecondStartActivatesTheFirstAndEnds)
{
    Runtime runtime;
    TestVolume volume;
    ASSERT_TRUE(InstallVolume(volume));
    AddCheckout(volume);
    AddVersion(volume, "cat", "sub", "app", "1.0",
               "PARSER_VERSION = 1.0\nPACKAGE_DISPLAY_NAME = Tool\n");
    Program first(volume.Root(), {runtime.Variable()});
    int main = first.WaitForWindow(kTitle);
    ASSERT_GE(main, 0) << first.Log() << first.Errors();
    // Another window of the program is in front.
    ExpandAll(first, main);
    // Without a second window in front, the main window could already be active and the later
    // check would pass even if the second start did nothing.
    int package = OpenPackageWindow(first, main, "Tool", "1.0");
    ASSERT_GE(package, 0) << first.Log();
    ASSERT_TRUE(WaitUntil([&] { return !WindowActive(first, main); }));

    // The registration is the socket beside its lock, for this user alone.
    std::string socket = runtime.path + "/" +
                         vorn::LaunchRegistration::SocketName(
                             "application/x-vnd.Tolvik-VornManager", fs::canonical(volume.Root()));
    struct stat info;
    // lstat does not follow links, so the entry itself must be the socket.
    ASSERT_EQ(lstat(socket.c_str(), &info), 0) << socket;
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask drops the file type bits: 0140600 & 0777 gives 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Program second(volume.Root(), {runtime.Variable()});
    EXPECT_EQ(second.WaitForExit(10000), 0) << second.Log() << second.Errors();
    ExpectHandedOver(second, volume.Root());
    // The activation may show only after the second start has exited, so it is polled for.
    EXPECT_TRUE(WaitUntil([&] { return WindowActive(first, main); })) << first.Log();
    EXPECT_TRUE(first.Running());
    // Still the main and the package window: the handover opened no further one.
    EXPECT_EQ(first.Send("windows")["windows"].Size(), 2u);
}

TEST(SingleLaunch, TwoStartsAtOnceGiveOneInstance)
{
    Runtime runtime;
    TestVolume volume;
    ASSERT_TRUE(InstallVolume(volume));
    AddCheckout(volume);
    Program one(volume.Root(), {runtime.Variable()});
    // Started without waiting for the first, so either of the two may win.
    Program two(volume.Root(), {runtime.Variable()});
    ASSERT_TRUE(WaitUntil([&] { return !one.Running() || !two.Running(); }))
        << one.Log() << two.Log();
    // If both had ended, running would refer to two and the window check below would fail.
    Program& ended = one.Running() ? two : one;
    Program& running = one.Running() ? one : two;
    EXPECT_EQ(ended.WaitForExit(), 0);
    ExpectHandedOver(ended, volume.Root());
    EXPECT_GE(running.WaitForWindow(kTitle), 0) << running.Log();
    EXPECT_TRUE(running.Running());
}

TEST(SingleLaunch, AKilledInstanceIsTakenOverAndAnotherVolumeRunsBeside)
{
    Runtime runtime;
    TestVolume volume, other;
    // Pointers, because a braced list of the volumes themselves would copy them.
    for (const TestVolume* each : {&volume, &other}) {
        ASSERT_TRUE(InstallVolume(*each));
        AddCheckout(*each);
    }
    {
        Program killed(volume.Root(), {runtime.Variable()});
        ASSERT_GE(killed.WaitForWindow(kTitle), 0) << killed.Log();
        // The negative id signals the whole process group. SIGKILL cannot be caught, so the
        // program gets no chance to clean up its registration and the next start has to cope with
        // what is left.
        kill(-killed.Pid(), SIGKILL);
        EXPECT_EQ(killed.WaitForExit(), -1);
    }
    Program next(volume.Root(), {runtime.Variable()});
    EXPECT_GE(next.WaitForWindow(kTitle), 0) << next.Log() << next.Errors();
    // Shares the runtime directory with next; the socket name is built from the volume's path too,
    // so the two registrations differ.
    Program beside(other.Root(), {runtime.Variable()});
    EXPECT_GE(beside.WaitForWindow(kTitle), 0) << beside.Log() << beside.Errors();
    EXPECT_TRUE(next.Running());
    EXPECT_TRUE(beside.Running());

    // Quitting ends the registration: the next start runs on its own.
    next.Send("close " + std::to_string(next.WindowId(kTitle)));
    // The exit is awaited first, since a start made earlier could still find the old instance and
    // hand over to it.
    EXPECT_EQ(next.WaitForExit(), 0) << next.Log();
    Program after(volume.Root(), {runtime.Variable()});
    EXPECT_GE(after.WaitForWindow(kTitle), 0) << after.Log() << after.Errors();
}

TEST(SingleLaunch, AStartUpThatFailsLetsGoOfItsRegistration)
{
    Runtime runtime;
    TestVolume volume;
    ASSERT_TRUE(InstallVolume(volume));
    AddCheckout(volume);
    // The first install's script fails after the main window has opened.
    volume.WriteFile("/boot/vorn/config/_firstinstall_", "");
    volume.WriteFile("/boot/beos/apps/Terminal", "#!/bin/sh\nexit 7\n");
    // Without the execute bit the Terminal could not be started at all, and the start-up would end
    // with another status than the script's 7.
    fs::permissions(volume.Host("/boot/beos/apps/Terminal"), fs::perms(0755));
    std::string socket = runtime.path + "/" +
                         vorn::LaunchRegistration::SocketName(
                             "application/x-vnd.Tolvik-VornManager", fs::canonical(volume.Root()));

    Program failing(volume.Root(), {runtime.Variable()});
    EXPECT_EQ(failing.WaitForExit(20000), 7) << failing.Log() << failing.Errors();
    std::string log = failing.Log();
    const std::string last = "ERROR: ManagerApp::Init() failed\n";
    // Guards the subtraction below: with a shorter log the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GE(log.size(), last.size()) << log;
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
    EXPECT_FALSE(fs::exists(socket)) << socket;
    // Checking for an empty directory covers the lock without having to know its name.
    EXPECT_TRUE(fs::is_empty(runtime.path)) << "the lock file stays";

    // The next start registers and runs.
    volume.Remove("/boot/vorn/config/_firstinstall_");
    Program next(volume.Root(), {runtime.Variable()});
    EXPECT_GE(next.WaitForWindow(kTitle), 0) << next.Log() << next.Errors();
}
