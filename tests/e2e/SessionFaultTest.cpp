// Faults around the real program's install and remove sessions: two
// package windows installing the same version at once, and the program
// killed (with its Terminal and script) while a session runs, then started
// again on the same volume.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Fixture.h"
#include "Program.h"
#include "TestVolume.h"

namespace fs = std::filesystem;
using namespace vorn::test;
using display::JsonValue;

namespace {

const char kMain[] = "Vorn Package Manager";
const char kTitle[] = "Vorn Package: Brushwork 3.1";
const char kRegistry[] = "/boot/vorn/registry/graphics/editors/Brushwork/3.1/BIN";
const std::vector<std::string> kPath = {"0 graphics", "1 editors", "2 Brushwork"};

// "label enabled" of a package window's binary button and its state text.
std::string BinaryShown(Program& program, int window)
{
    JsonValue top = program.Send("views " + std::to_string(window))["views"][0]["children"];
    std::string button, state;
    for (size_t i = 0; i < top.Size(); i++) {
        if (top[i]["name"].AsString() == "InstallBin")
            button = top[i]["label"].AsString() + (top[i]["enabled"].AsBool() ? " on" : " off");
        if (top[i]["name"].AsString() == "BinInstalled")
            state = top[i]["text"].AsString();
    }
    return button + ", " + state;
}

// Clicks the binary button; the session it starts runs on.
void PressBinary(Program& program, int window)
{
    JsonValue top = program.Send("views " + std::to_string(window))["views"][0]["children"];
    for (size_t i = 0; i < top.Size(); i++) {
        if (top[i]["name"].AsString() == "InstallBin") {
            const JsonValue& f = top[i]["frame"];
            program.Send("click " + std::to_string(window) + " " +
                         std::to_string((f[0].AsInt() + f[2].AsInt()) / 2) + " " +
                         std::to_string((f[1].AsInt() + f[3].AsInt()) / 2));
        }
    }
}

// The ids of the shown windows with that title.
std::vector<int> Windows(Program& program, const std::string& title)
{
    std::vector<int> ids;
    JsonValue windows = program.Send("windows")["windows"];
    for (size_t i = 0; i < windows.Size(); i++) {
        if (windows[i]["title"].AsString() == title && windows[i]["shown"].AsBool())
            ids.push_back(int(windows[i]["id"].AsInt()));
    }
    return ids;
}

// The Binary cell of Brushwork's version row.
std::string BinaryCell(Program& program, int window)
{
    JsonValue rows = program.Send("list " + std::to_string(window))["rows"];
    for (size_t i = 0; i + 1 < rows.Size(); i++) {
        if (rows[i]["cells"][2].AsString() == "Brushwork")
            return rows[i + 1]["cells"][3].AsString();
    }
    return "no row";
}

// Every entry below a host folder: relative path -> contents ("dir" for
// folders).
std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> seen;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(entry.path(), root).string();
        seen[rel] = entry.is_directory() ? "dir" : ReadHostFile(entry.path().string());
    }
    return seen;
}

// The "file" and "replaced" lines of the install record.
std::vector<std::string> RecordedFiles(const TestVolume& volume)
{
    std::vector<std::string> files;
    std::ifstream in(volume.Host(std::string(kRegistry) + "/files"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("file ", 0) == 0 || line.rfind("replaced ", 0) == 0)
            files.push_back(line);
    }
    return files;
}

// How often text occurs in the Terminal's log.
size_t TerminalCount(const TestVolume& volume, const std::string& text)
{
    std::string log = ReadHostFile(volume.Host("/boot/var/log/Terminal.log"));
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        count++;
    return count;
}

// A /proc file as far as it can be read: a process may end between the
// listing and the read, and its files then fail to open or to read (a
// stream would throw on the failed read).
std::string ReadProcFile(const std::string& path)
{
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    close(fd);
    return text;
}

// True when a process of the group is stopped (state T in /proc).
bool GroupHasStopped(pid_t group)
{
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = ReadProcFile(entry->path().string() + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 > stat.size())
            continue;
        char state = stat[close + 2];
        long parent = 0, pgrp = 0;
        if (sscanf(stat.c_str() + close + 4, "%ld %ld", &parent, &pgrp) == 2 && pgrp == group &&
            state == 'T')
            return true;
    }
    return false;
}

// Starts the program and opens Brushwork's package window.
int OpenBrushwork(Program& program, int& main)
{
    main = program.WaitForWindow(kMain, 20000);
    if (main < 0 || !ExpandPath(program, main, kPath))
        return -1;
    return OpenPackageWindow(program, main, "Brushwork", "3.1");
}

} // namespace

TEST(SessionFaults, TwoWindowsInstallTheSameVersionAtOnce)
{
    TestVolume volume;
    ASSERT_TRUE(CheckedOutDemoVolume(volume));
    Program program(volume.Root());
    int main = -1;
    int first = OpenBrushwork(program, main);
    ASSERT_GE(first, 0) << program.Log();
    ASSERT_TRUE(SelectRow(program, main, "3 3.1", 2));
    ASSERT_TRUE(vorn::test::WaitFor([&] { return Windows(program, kTitle).size() == 2; }, 10000));
    int second = Windows(program, kTitle)[0] == first ? Windows(program, kTitle)[1]
                                                      : Windows(program, kTitle)[0];

    // While the test holds the install lock both sessions start and wait.
    std::string lockPath = volume.Host("/boot/vorn/registry/.lock");
    fs::create_directories(volume.Host("/boot/vorn/registry"));
    int lock = open(lockPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    PressBinary(program, first);
    PressBinary(program, second);
    bool bothWait = vorn::test::WaitFor(
        [&] { return TerminalCount(volume, "waiting for another install or remove") == 2; }, 30000);
    flock(lock, LOCK_UN);
    close(lock);
    ASSERT_TRUE(bothWait) << ReadHostFile(volume.Host("/boot/var/log/Terminal.log"));
    ASSERT_TRUE(program.Idle(60000));

    EXPECT_EQ(TerminalCount(volume, "already installed; nothing to do"), 1u);
    EXPECT_EQ(TerminalCount(volume, "the program ended with status 0"), 2u);
    EXPECT_EQ(RecordedFiles(volume).size(), 2u);
    EXPECT_TRUE(fs::exists(volume.Host(std::string(kRegistry) + "/install")));
    EXPECT_FALSE(fs::exists(volume.Host(std::string(kRegistry) + "/pending")));
    std::string log = program.Log();
    EXPECT_EQ(log.find("ERROR: TERMINALSESSION_INSTALL_BIN failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("cannot Install files"), std::string::npos) << log;
    EXPECT_EQ(log.find("cannot Remove files"), std::string::npos) << log;
    for (int window : {first, second})
        EXPECT_EQ(BinaryShown(program, window), "Remove Binary on, installed");
    EXPECT_EQ(Windows(program, kTitle).size(), 2u);
    EXPECT_EQ(BinaryCell(program, main), "installed");
}

TEST(SessionFaults, KilledWhileASessionRunsTheNextStartCarriesOn)
{
    struct Case
    {
        const char* name;
        bool installedFirst;        // the session killed is a remove
        const char* stateAfterKill; // the Binary column after the new start
        const char* buttonAfterKill;
        const char* recovery; // what the next session says about the killed one
    } cases[] = {
        // A download is stored only with a finished install, so the killed
        // one left the archive available, not present.
        {"an install killed after its first file", false, "available",
         "Install Binary on, available", "found an interrupted install of this component"},
        {"a remove killed after its first file", true, "installed", "Remove Binary on, installed",
         "removed the BIN component of graphics/editors/Brushwork/3.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestVolume volume;
        ASSERT_TRUE(CheckedOutDemoVolume(volume));
        const std::string area = volume.Host("/boot/home/config");
        const auto before = Snapshot(area);
        const std::string marker = volume.Host(std::string(kRegistry) + "/install");
        if (c.installedFirst) {
            Program setup(volume.Root());
            int main = -1;
            int window = OpenBrushwork(setup, main);
            ASSERT_GE(window, 0) << setup.Log();
            PressBinary(setup, window);
            ASSERT_TRUE(setup.Idle(60000));
            ASSERT_TRUE(fs::exists(marker));
            setup.Send("menu " + std::to_string(main) + " File Quit");
            ASSERT_EQ(setup.WaitForExit(20000), 0);
        }
        {
            Program program(volume.Root(), {"VORN_TEST_FAULT=stop:1"});
            int main = -1;
            int window = OpenBrushwork(program, main);
            ASSERT_GE(window, 0) << program.Log() << program.Errors();
            PressBinary(program, window);
            // The script holds itself after one file; then the program, its
            // Terminal and the script are killed at once.
            pid_t group = program.Pid();
            ASSERT_TRUE(vorn::test::WaitFor([&] { return GroupHasStopped(group); }, 30000))
                << ReadHostFile(volume.Host("/boot/var/log/Terminal.log"));
            kill(-group, SIGKILL);
            EXPECT_EQ(program.WaitForExit(10000), -1);
            EXPECT_FALSE(GroupHasStopped(group));
        }
        EXPECT_EQ(fs::exists(marker), c.installedFirst);
        EXPECT_NE(Snapshot(area), before) << "the session was killed before it changed the area";

        Program program(volume.Root());
        int main = -1;
        int window = OpenBrushwork(program, main);
        ASSERT_GE(window, 0) << program.Log();
        EXPECT_EQ(BinaryCell(program, main), c.stateAfterKill);
        EXPECT_EQ(BinaryShown(program, window), c.buttonAfterKill);

        // The next session finishes or undoes the killed one and does its
        // own work; a remove afterwards leaves the area as it was.
        PressBinary(program, window);
        ASSERT_TRUE(program.Idle(60000));
        EXPECT_EQ(TerminalCount(volume, c.recovery), 1u)
            << ReadHostFile(volume.Host("/boot/var/log/Terminal.log"));
        EXPECT_FALSE(fs::exists(volume.Host(std::string(kRegistry) + "/pending")));
        if (c.installedFirst) {
            EXPECT_EQ(BinaryShown(program, window), "Install Binary on, present");
            EXPECT_FALSE(fs::exists(volume.Host(std::string(kRegistry))));
        } else {
            EXPECT_EQ(BinaryShown(program, window), "Remove Binary on, installed");
            EXPECT_EQ(RecordedFiles(volume).size(), 2u);
            PressBinary(program, window);
            ASSERT_TRUE(program.Idle(60000));
            EXPECT_EQ(BinaryShown(program, window), "Install Binary on, present");
        }
        EXPECT_EQ(Snapshot(area), before);
        EXPECT_EQ(BinaryCell(program, main), "present");
        program.Send("menu " + std::to_string(main) + " File Quit");
        EXPECT_EQ(program.WaitForExit(20000), 0) << program.Errors().substr(0, 20000);
    }
}
