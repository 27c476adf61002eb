// The storage services: boot volume translation, files, directories and
// entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <BootVolume.h>
#include <DataFolders.h>
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <FileUri.h>
#include <Path.h>
#include <fs_attr.h>

#include "TableText.h"
#include "TestVolume.h"
#include "Unprivileged.h"

using vorn::test::TestVolume;

namespace {

// The table of /boot paths that the scripts' helpers and the stand-ins run
// as well (tests/data/boot-paths.txt, whose head says the format).
struct PathCase
{
    std::string path;
    // Below the volume's root, or kept as it is.
    bool below = false;
    // What must follow the volume's root on the host, so the expected host path is root + rest. It
    // stays empty for a path that is kept.
    std::string rest;
};

// One setting of the environment and the volume root that must come of it. A variable the line
// leaves out is tried both unset and empty, and both must give the same root.
struct RootCase
{
    std::map<std::string, std::string> variables;
    std::string root;
};

// The results come back through the arguments because the ASSERT macros need a function that
// returns void. A failed ASSERT leaves only this function, so the caller has to wrap the call to
// stop as well.
void ReadPathTable(std::vector<PathCase>& paths, std::vector<RootCase>& roots)
{
    std::ifstream in(VORN_SOURCE_DIR "/tests/data/boot-paths.txt", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        size_t at = 0;
        if (line.rfind("path ", 0) == 0) {
            PathCase c;
            // 5 is the length of "path ", which puts at on the opening quote. NextQuoted moves at
            // past the text it reads, and the checks below go on from there.
            at = 5;
            ASSERT_TRUE(vorn::test::NextQuoted(line, at, c.path)) << line;
            // The comparison runs to the end of the line, so " kept" must be the last thing on it.
            // Otherwise the line must go on with " below " and a second quoted text, and end right
            // after it.
            if (line.compare(at, std::string::npos, " kept") != 0) {
                ASSERT_EQ(line.compare(at, 7, " below "), 0) << line;
                c.below = true;
                ASSERT_TRUE(vorn::test::NextQuoted(line, at, c.rest)) << line;
                ASSERT_EQ(at, line.size()) << line;
            }
            paths.push_back(c);
        } else if (line.rfind("root ", 0) == 0) {
            RootCase c;
            at = 5;
            // Reads pairs of a name and a quoted text until the name is "is", whose text is the
            // expected root. With root HOME "/h" is "/r", the first space after position 5 ends
            // "HOME", its text is stored, and the next name is "is", which sets the root to "/r"
            // and ends the loop.
            while (true) {
                size_t space = line.find(' ', at);
                ASSERT_NE(space, std::string::npos) << line;
                std::string name = line.substr(at, space - at);
                at = space;
                std::string text;
                ASSERT_TRUE(vorn::test::NextQuoted(line, at, text)) << line;
                if (name == "is") {
                    c.root = text;
                    break;
                }
                c.variables[name] = text;
                // Steps over the space between two pairs. On a line that ends without "is" this
                // goes past the end, the next find gives npos and the ASSERT stops the test, so
                // the loop cannot run on.
                at++;
            }
            ASSERT_EQ(at, line.size()) << line;
            roots.push_back(c);
        } else {
            // Only empty lines and those that start with # may be passed over. A misspelt keyword
            // fails here instead of quietly dropping its case.
            ASSERT_TRUE(line.empty() || line[0] == '#') << "not a line of the table: " << line;
        }
    }
}

// Puts back the variables that say where the volume is.
class SavedVolumeVariables
{
public:
    // The test walks the same list to set up its root cases, so each variable it changes is one
    // that is put back. The order matters only in that saved follows it index by index.
    static constexpr const char* kNames[] = {"VORN_BOOT_VOLUME", "XDG_DATA_HOME", "HOME"};

    // Must be constructed before the first of these variables is changed, since it records what it
    // finds at that moment.
    SavedVolumeVariables()
    {
        for (const char* name : kNames) {
            const char* value = getenv(name);
            // The flag tells a variable that was unset from one that was empty, which the text
            // alone could not. The text is copied because a later setenv may invalidate what
            // getenv returned.
            saved.emplace_back(value != nullptr, value ? value : "");
        }
    }
    ~SavedVolumeVariables()
    {
        for (size_t i = 0; i < saved.size(); i++) {
            if (saved[i].first)
                setenv(kNames[i], saved[i].second.c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }

private:
    // Whether the variable was set, and its text, in the order of kNames.
    std::vector<std::pair<bool, std::string>> saved;
};

} // namespace

TEST(BootVolume, TheTableOfBootPaths)
{
    std::vector<PathCase> paths;
    std::vector<RootCase> roots;
    // Without the wrapper a fatal failure in the reader would end only the reader, and the test
    // would go on with half a table.
    ASSERT_NO_FATAL_FAILURE(ReadPathTable(paths, roots));
    // An empty table would let the loops below pass without checking anything.
    ASSERT_FALSE(paths.empty());
    ASSERT_FALSE(roots.empty());

    TestVolume volume;
    const std::string& root = volume.Root();
    for (const PathCase& c : paths) {
        SCOPED_TRACE("path \"" + c.path + "\"");
        EXPECT_EQ(vorn::HostPath(c.path.c_str()), c.below ? root + c.rest : c.path);
        if (!c.below)
            continue;
        // The program finds on the volume what the scripts name with the
        // host path.
        std::filesystem::create_directories(root + c.rest);
        EXPECT_TRUE(BEntry(c.path.c_str()).IsDirectory());
        EXPECT_EQ(BDirectory(c.path.c_str()).InitCheck(), B_OK);
    }

    // The path cases have to be done by now, since the root cases overwrite the variables that say
    // where the volume is. Declared after the volume, this is destroyed first, so the variables
    // are back before the volume is taken down.
    SavedVolumeVariables saved;
    for (const RootCase& c : roots) {
        // Each case runs twice, with the variables it does not name unset and then set to "". An
        // empty variable must count as a missing one.
        for (bool empty : {false, true}) {
            std::string name;
            for (const char* variable : SavedVolumeVariables::kNames) {
                auto given = c.variables.find(variable);
                if (given != c.variables.end()) {
                    setenv(variable, given->second.c_str(), 1);
                    name += std::string(variable) + "=" + given->second + " ";
                } else if (empty) {
                    setenv(variable, "", 1);
                } else {
                    unsetenv(variable);
                }
            }
            SCOPED_TRACE(name + (empty ? "the others empty" : "the others unset"));
            // The variables change within one process, so these checks hold only if the root
            // follows the environment from one case to the next.
            EXPECT_EQ(vorn::BootVolumeRoot(), c.root);
            EXPECT_EQ(vorn::HostPath("/boot"), c.root);
            EXPECT_EQ(vorn::HostPath("/boot/x"), c.root + "/x");
        }
    }
}

TEST(FileUri, LocalPathsAndTheirAddresses)
{
    // The buffer is all zeros and one byte less than its size is offered, so the name is
    // terminated even if gethostname cuts it off without a zero.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    struct Case
    {
        std::string uri;
        // Empty when the address must not be taken for a local path.
        std::string path;
    } cases[] = {
        {"file:///tmp/a%20b", "/tmp/a b"},
        {"file://localhost/tmp/x", "/tmp/x"},
        {"file://" + std::string(host) + "/tmp/x", "/tmp/x"},
        {"file:///a%2Fb%7e", "/a/b~"},
        {"file:///a#b?c", "/a#b?c"},
        // Another machine's, a bad escape, a zero byte or a line end: none.
        {"file://elsewhere.invalid/tmp/x", ""},
        {"file:///a%zz", ""},
        {"file:///a%4", ""},
        {"file:///a%00b", ""},
        {std::string("file:///a\0b", 11), ""},
        {"file:///a%0Ab", ""},
        {"file:///a\rb", ""},
        {"file:/tmp/x", ""},
        {"http://host/x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vorn::LocalPathOfUri(c.uri), c.path) << c.uri;

    // Every byte but the unreserved characters and the slashes is escaped,
    // and the address leads back to the path.
    const std::string path = "/tmp/a b/c&d~e_f.g-h/\xc3\xa9%#?";
    // Escapes go byte by byte and in capitals: the two bytes C3 A9 of one letter become %C3%A9.
    // The percent sign must be escaped too, as %25, or the way back would read it as the start of
    // an escape.
    const std::string uri = vorn::UriOfLocalPath(path);
    EXPECT_EQ(uri, "file:///tmp/a%20b/c%26d~e_f.g-h/%C3%A9%25%23%3F");
    EXPECT_EQ(vorn::LocalPathOfUri(uri), path);
}

TEST(DataFolders, FollowTheEnvironmentAtEachCall)
{
    using Folders = std::vector<std::string>;
    // A null pointer leaves the variable unset, while "" sets it to nothing. In "/x:relative::/y"
    // the relative and the empty item are dropped, which leaves /x and /y. With an empty HOME and
    // no data home there is no folder of the user's own, only those of the list.
    struct Case
    {
        const char* home;
        const char* dataHome;
        const char* dataDirs;
        Folders expected;
        Folders config;
    } cases[] = {
        {"/home/a",
         nullptr,
         nullptr,
         {"/home/a/.local/share", "/usr/local/share", "/usr/share"},
         {"/home/a/.config", "/etc/xdg"}},
        {"/home/a", "/data", "/x:relative::/y", {"/data", "/x", "/y"}, {"/data", "/x", "/y"}},
        // A relative data home counts as none; an empty list as unset.
        {"/home/a",
         "data",
         "",
         {"/home/a/.local/share", "/usr/local/share", "/usr/share"},
         {"/home/a/.config", "/etc/xdg"}},
        {"", nullptr, "/x", {"/x"}, {"/x"}},
    };
    // Null stands for a variable that was unset, so the last loop can unset it again instead of
    // leaving it empty.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name :
         {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
        const char* value = getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    auto set = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const Case& c : cases) {
        set("HOME", c.home);
        set("XDG_DATA_HOME", c.dataHome);
        set("XDG_DATA_DIRS", c.dataDirs);
        // The configuration folders follow the same rules.
        set("XDG_CONFIG_HOME", c.dataHome);
        set("XDG_CONFIG_DIRS", c.dataDirs);
        // An EXPECT and not an ASSERT, so that a failed case still reaches the loop that puts the
        // environment back. The two pointers that may be null are printed as "-", since a stream
        // must not be given a null string.
        EXPECT_EQ(vorn::DataFolders(), c.expected)
            << c.home << " " << (c.dataHome ? c.dataHome : "-") << " "
            << (c.dataDirs ? c.dataDirs : "-");
        EXPECT_EQ(vorn::ConfigFolders(), c.config)
            << c.home << " " << (c.dataHome ? c.dataHome : "-") << " "
            << (c.dataDirs ? c.dataDirs : "-");
    }
    for (auto& [name, value] : saved)
        set(name, value ? value->c_str() : nullptr);
}

TEST(File, OpensOnlyRegularFilesAndNeverBlocks)
{
    TestVolume volume;
    volume.WriteFile("/boot/file", "abc");
    volume.MakeDirectory("/boot/dir");
    // Nothing ever opens the other end of this pipe, so a plain blocking open for reading would
    // hang the test here.
    ASSERT_EQ(mkfifo(volume.Host("/boot/fifo").c_str(), 0644), 0);
    volume.WriteFile("/boot/unreadable", "secret");
    chmod(volume.Host("/boot/unreadable").c_str(), 0);
    volume.MakeLink("/boot/link", "/boot/file");
    volume.MakeLink("/boot/dangling", "/boot/nothing");

    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = volume.Host("/boot/socket");
    // sun_path is a short fixed array. The size must be strictly less, which leaves room for the
    // zero that strcpy writes, so a long temporary path fails here instead of running over.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    strcpy(address.sun_path, socketPath.c_str());
    // It is bind that makes the socket's file on the volume. Nothing listens on it.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case
    {
        const char* path;
        bool opens;
        // For a path that must not open, 0 means that any error will do, and the loop then asks
        // only for a negative status.
        status_t status;
    } cases[] = {
        {"/boot/file", true, B_OK},
        {"/boot/link", true, B_OK},
        {"/boot/dir", false, B_IS_A_DIRECTORY},
        {"/boot/fifo", false, B_BAD_TYPE},
        {"/boot/socket", false, 0},
        {"/boot/nothing", false, B_ENTRY_NOT_FOUND},
        {"/boot/dangling", false, B_ENTRY_NOT_FOUND},
        {"/boot/file/below", false, B_NOT_A_DIRECTORY},
        {"/dev/null", false, B_BAD_TYPE},
    };
    for (const Case& c : cases) {
        BFile file(c.path, B_READ_ONLY);
        if (c.opens) {
            EXPECT_EQ(file.InitCheck(), B_OK) << c.path;
        } else {
            EXPECT_LT(file.InitCheck(), 0) << c.path;
            if (c.status != 0) {
                EXPECT_EQ(file.InitCheck(), c.status) << c.path;
            }
        }
    }
    close(sock);

    // Mode 0 does not keep root out, so the unreadable file is tried only with this object in
    // place. Declared last, it is gone again before the volume is taken down.
    Unprivileged asUser;
    EXPECT_EQ(BFile("/boot/unreadable", B_READ_ONLY).InitCheck(), B_PERMISSION_DENIED);
}

// A ".." walked beneath the volume's root is checked by the kernel against
// renames anywhere on the system; one that races it must not make the file
// look missing.
TEST(BootVolume, ALinkThroughDotDotOpensWhileRenamesRace)
{
    TestVolume volume;
    volume.WriteFile("/boot/real/file", "volume file");
    volume.MakeLink("/boot/x/climbsBack", "../x/../real/file");
    volume.MakeDirectory("/boot/churn");
    std::atomic<bool> stop{false};
    // Renames one file back and forth for as long as the opens below run. The swap after each
    // rename makes the new name the next source, so the source exists each time.
    std::thread renamer([&] {
        std::string from = volume.Host("/boot/churn/a"), to = volume.Host("/boot/churn/b");
        std::ofstream(from) << "x";
        while (!stop) {
            rename(from.c_str(), to.c_str());
            std::swap(from, to);
        }
    });
    // Failures are counted and checked after the join. An ASSERT in the loop would return while
    // the thread is still joinable, and destroying such a std::thread ends the whole program.
    int missing = 0;
    for (int i = 0; i < 20000; i++) {
        BFile file("/boot/x/climbsBack", B_READ_ONLY);
        if (file.InitCheck() != B_OK)
            missing++;
    }
    // The thread leaves its loop only on this flag, so it must be set before the join or the join
    // would never return.
    stop = true;
    renamer.join();
    EXPECT_EQ(missing, 0);
}

// No path below the volume leads out of it. A link to "/boot/..." means that
// path on the volume; any other absolute target, and a relative one that
// climbs above the volume, leads nowhere. Only the links in /boot/beos/bin
// reach the host's programs, and only to read them.
TEST(BootVolume, LinksLeadNowhereOutsideTheVolume)
{
    TestVolume volume;
    std::string outside = (std::filesystem::temp_directory_path() / "vorn-outside-XXXXXX").string();
    // mkdtemp writes the name it picks over the X's in place, so from here on outside holds the
    // real path of the folder.
    ASSERT_NE(mkdtemp(outside.data()), nullptr);
    {
        // The braces close the stream, so the text is on disk before anything looks for it.
        std::ofstream(outside + "/secret") << "host file";
    }
    std::filesystem::create_directory(outside + "/folder");
    volume.WriteFile("/boot/real/file", "volume file");
    volume.MakeDirectory("/boot/real/sub");
    // Each pair is a link and its target. "climbs" goes up eight levels and then down the host
    // path, whose leading slash substr(1) removes. "bootlike" begins with the letters of /boot but
    // not with that folder, so a bare prefix check would be fooled. "toChain" stays on the volume
    // for its first step and leaves it only through the second link.
    const std::vector<std::pair<std::string, std::string>> links = {
        {"/boot/x/root", "/"},
        {"/boot/x/hostFile", outside + "/secret"},
        {"/boot/x/hostFolder", outside},
        {"/boot/x/volumeByHostPath", volume.Host("/boot/real/file")},
        {"/boot/x/climbs", "../../../../../../../../" + outside.substr(1) + "/secret"},
        {"/boot/x/climbsBack", "../x/../real/file"},
        {"/boot/x/absolute", "/boot/real/file"},
        {"/boot/x/absoluteFolder", "/boot/real"},
        {"/boot/x/volume", "/boot"},
        {"/boot/x/relative", "../real/file"},
        {"/boot/x/chain", "absolute"},
        {"/boot/x/toChain", "/boot/x/hostFolder"},
        {"/boot/x/loop", "loop"},
        {"/boot/x/up", ".."},
        {"/boot/x/bootlike", "/bootstrap/real/file"},
        {"/boot/beos/bin/sh", "/bin/sh"},
        {"/boot/beos/bin/folder", outside},
        {"/boot/beos/bin/more/sh", "/bin/sh"},
    };
    for (const auto& [path, target] : links)
        volume.MakeLink(path, target);

    struct Case
    {
        std::string path;
        // What BFile reads there, or nothing when it opens no file.
        std::string file;
        // Whether BDirectory opens the path. With an empty file and false here, the path must lead
        // nowhere at all.
        bool directory;
    };
    // "up" is a link to "..", so /boot/x/up is /boot again and three rounds of x/up still end at
    // /boot/real/sub. In /boot/beos/bin, a link to a host folder opens neither as a file nor as a
    // directory, and a link one folder deeper does not reach the host's program.
    const Case cases[] = {
        {"/boot/x/root/etc/passwd", "", false},
        {"/boot/x/root", "", false},
        {"/boot/x/hostFile", "", false},
        {"/boot/x/hostFolder/secret", "", false},
        {"/boot/x/hostFolder", "", false},
        {"/boot/x/volumeByHostPath", "", false},
        {"/boot/x/climbs", "", false},
        {"/boot/x/climbsBack", "volume file", false},
        {"/boot/x/absolute", "volume file", false},
        {"/boot/x/absoluteFolder/file", "volume file", false},
        {"/boot/x/absoluteFolder/sub", "", true},
        {"/boot/x/volume/real/file", "volume file", false},
        {"/boot/x/volume/x/relative", "volume file", false},
        {"/boot/x/relative", "volume file", false},
        {"/boot/x/chain", "volume file", false},
        {"/boot/x/toChain/secret", "", false},
        {"/boot/x/loop", "", false},
        {"/boot/x/up/real/file", "volume file", false},
        {"/boot/x/up/x/up/x/up/real/sub", "", true},
        {"/boot/x/bootlike", "", false},
        {"/boot/beos/bin/folder/secret", "", false},
        {"/boot/beos/bin/folder", "", false},
        {"/boot/beos/bin/more/sh", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BFile file(c.path.c_str(), B_READ_ONLY);
        std::string read;
        if (file.InitCheck() == B_OK) {
            char buffer[64];
            ssize_t got = file.Read(buffer, sizeof buffer);
            // Read returns a negative number on failure, which as a size_t would be a huge length,
            // so it is raised to 0 first.
            read.assign(buffer, size_t(std::max<ssize_t>(got, 0)));
        }
        EXPECT_EQ(read, c.file);
        BDirectory directory(c.path.c_str());
        EXPECT_EQ(directory.InitCheck() == B_OK, c.directory);
        // An empty text alone could also come from an empty file that did open. Paths that lead
        // nowhere must therefore report an error as well, and give no attribute directory.
        if (c.file.empty() && !c.directory) {
            EXPECT_LT(file.InitCheck(), 0);
            EXPECT_EQ(fs_open_attr_dir(c.path.c_str()), nullptr);
        }
    }
    // Entries see the links themselves, but nothing beyond one that leads out.
    EXPECT_TRUE(BEntry("/boot/x/root").Exists());
    // The link itself exists as an entry, but "etc" would have to be looked up through it, in the
    // host's root.
    EXPECT_FALSE(BEntry("/boot/x/root/etc").Exists());
    EXPECT_FALSE(BEntry("/boot/x/hostFolder/secret").IsFile());
    EXPECT_TRUE(BEntry("/boot/x/absoluteFolder/file").IsFile());
    EXPECT_TRUE(BEntry("/boot/x/volume/real/sub").IsDirectory());

    // The host's programs are read through their links, but not written.
    BFile program("/boot/beos/bin/sh", B_READ_ONLY);
    EXPECT_EQ(program.InitCheck(), B_OK);
    BFile written("/boot/beos/bin/sh", B_WRITE_ONLY);
    EXPECT_LT(written.InitCheck(), 0);

    // Nothing is created or written through a link that leads out.
    EXPECT_LT(create_directory("/boot/x/hostFolder/made", 0755), 0);
    // The root link followed by the full host path would name a place in the outside folder if the
    // link were followed to the host's "/".
    EXPECT_LT(create_directory(("/boot/x/root" + outside + "/madeFromRoot").c_str(), 0755), 0);
    BFile created("/boot/x/hostFolder/new", B_WRITE_ONLY | B_CREATE_FILE);
    EXPECT_LT(created.InitCheck(), 0);
    // A move is tried in both directions: first a host file onto the volume, then a volume file
    // out to the host. Both must fail, and /boot/real/file must still be there for the rename that
    // follows.
    BEntry moved("/boot/x/hostFolder/secret");
    EXPECT_LT(moved.Rename("/boot/taken"), 0);
    BEntry into("/boot/real/file");
    EXPECT_LT(into.Rename("/boot/x/hostFolder/placed"), 0);
    BEntry linked("/boot/x/absoluteFolder/file");
    EXPECT_EQ(linked.Rename("/boot/x/absoluteFolder/renamed"), B_OK);
    // The entry was renamed through the link to the folder, so the new name has to appear in the
    // folder itself.
    EXPECT_TRUE(BEntry("/boot/real/renamed").IsFile());
    EXPECT_EQ(create_directory("/boot/x/absoluteFolder/made/deeper", 0750), B_OK);
    struct stat info;
    ASSERT_EQ(stat(volume.Host("/boot/real/made/deeper").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750u);
    // The final check on the host: after all the attempts above, the outside folder holds just the
    // two entries made at the start. They are sorted because directory_iterator promises no order.
    std::vector<std::string> host;
    for (const auto& entry : std::filesystem::directory_iterator(outside))
        host.push_back(entry.path().filename().string());
    std::sort(host.begin(), host.end());
    EXPECT_EQ(host, (std::vector<std::string>{"folder", "secret"}));
    std::filesystem::remove_all(outside);
}

TEST(File, ByteReadsAdvanceAndEndWithZero)
{
    TestVolume volume;
    std::string contents;
    // The letters repeat every 26 bytes, so a read that starts at a wrong offset gives other text
    // unless it is off by a multiple of 26.
    for (int i = 0; i < 40000; i++)
        contents += char('a' + i % 26);
    volume.WriteFile("/boot/big", contents);

    BFile file("/boot/big", B_READ_ONLY);
    ASSERT_EQ(file.InitCheck(), B_OK);
    std::string read;
    char c;
    ssize_t got;
    while ((got = file.Read(&c, 1)) == 1)
        read += c;
    EXPECT_EQ(got, 0);
    EXPECT_EQ(read, contents);
    EXPECT_EQ(file.Read(&c, 1), 0);

    // Mixed sizes from a position, across the read-ahead boundary.
    ASSERT_EQ(file.Seek(16380, SEEK_SET), 16380);
    char chunk[10];
    ASSERT_EQ(file.Read(chunk, sizeof chunk), 10);
    EXPECT_EQ(std::string(chunk, 10), contents.substr(16380, 10));
    EXPECT_EQ(file.Position(), 16390);
    std::string large(20000, '\0');
    // Larger than the read before it, this must go on exactly at 16390 and fill the whole request
    // in one call. It ends at 36390, well inside the 40000 bytes.
    ASSERT_EQ(file.Read(large.data(), large.size()), 20000);
    EXPECT_EQ(large, contents.substr(16390, 20000));
    // Only two bytes are left from 39998, so the count is short but is not an error.
    EXPECT_EQ(file.ReadAt(39998, chunk, 10), 2);
}

// A file keeps the O_NONBLOCK it was opened with, which a regular file's
// reads and writes do not look at: a large read or write is done whole in
// one call, and the descriptor has the access mode asked for.
TEST(File, ReadsAndWritesWholeWithTheModeAskedFor)
{
    TestVolume volume;
    const std::string contents(size_t(1) << 20, 'v');
    volume.WriteFile("/boot/in", contents);
    BFile in("/boot/in", B_READ_ONLY);
    ASSERT_EQ(in.InitCheck(), B_OK);
    std::string read(contents.size(), '\0');
    EXPECT_EQ(in.Read(read.data(), read.size()), ssize_t(contents.size()));
    EXPECT_EQ(read, contents);
    EXPECT_EQ(fcntl(in.Descriptor(), F_GETFL) & O_ACCMODE, O_RDONLY);

    BFile out("/boot/out", B_WRITE_ONLY | B_CREATE_FILE | B_OPEN_AT_END);
    ASSERT_EQ(out.InitCheck(), B_OK);
    ASSERT_EQ(out.Write("x", 1), 1);
    EXPECT_EQ(out.Write(contents.data(), contents.size()), ssize_t(contents.size()));
    off_t size = 0;
    EXPECT_EQ(out.GetSize(&size), B_OK);
    EXPECT_EQ(size, off_t(contents.size()) + 1);
    int flags = fcntl(out.Descriptor(), F_GETFL);
    EXPECT_EQ(flags & O_APPEND, O_APPEND);
    EXPECT_EQ(flags & O_ACCMODE, O_WRONLY);
}

TEST(File, ReadOfUnsetOrDirectoryIsNegative)
{
    TestVolume volume;
    volume.MakeDirectory("/boot/dir");
    BFile unset;
    char c;
    EXPECT_LT(unset.Read(&c, 1), 0);
    BFile dir("/boot/dir", B_READ_ONLY);
    EXPECT_LT(dir.Read(&c, 1), 0);
}

TEST(File, SeesChangesAfterWrite)
{
    TestVolume volume;
    BFile file("/boot/out", B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    ASSERT_EQ(file.Write("hello", 5), 5);
    // Zeroed and longer than the text, so the five bytes read are followed by a zero and can be
    // compared as a string.
    char buffer[8] = {};
    ASSERT_EQ(file.ReadAt(0, buffer, 5), 5);
    EXPECT_STREQ(buffer, "hello");
    // The first ReadAt has already fetched these bytes. If the file kept them over the write, the
    // next read would still give "hello".
    ASSERT_EQ(file.WriteAt(0, "J", 1), 1);
    ASSERT_EQ(file.ReadAt(0, buffer, 5), 5);
    EXPECT_STREQ(buffer, "Jello");
}

TEST(Directory, StatusesForWhatLiesThere)
{
    TestVolume volume;
    volume.MakeDirectory("/boot/dir");
    volume.WriteFile("/boot/file", "x");
    volume.MakeDirectory("/boot/locked");
    chmod(volume.Host("/boot/locked").c_str(), 0);

    EXPECT_EQ(BDirectory("/boot/dir").InitCheck(), B_OK);
    EXPECT_EQ(BDirectory("/boot/missing").InitCheck(), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(BDirectory("/boot/file").InitCheck(), B_NOT_A_DIRECTORY);
    Unprivileged asUser;
    EXPECT_EQ(BDirectory("/boot/locked").InitCheck(), B_PERMISSION_DENIED);
}

// Reads a file by its host path, past the classes under test. A file that cannot be opened gives
// "", the same as an empty one.
std::string HostText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Entry, RenameMovesWithinTheVolumeAndKeepsWhatIsThereUnlessAsked)
{
    TestVolume volume;
    volume.WriteFile("/boot/a/file", "a");
    volume.WriteFile("/boot/b/file", "b");
    volume.MakeDirectory("/boot/empty");

    BEntry entry("/boot/a");
    EXPECT_EQ(entry.Rename("relative"), B_BAD_VALUE);
    EXPECT_EQ(entry.Rename("/boot/b"), B_FILE_EXISTS);
    // An empty folder counts as taken too, though rename(2) by itself would replace it without a
    // word.
    EXPECT_EQ(entry.Rename("/boot/empty"), B_FILE_EXISTS);
    EXPECT_EQ(HostText(volume.Host("/boot/b/file")), "b");
    EXPECT_EQ(entry.Rename("/boot/c"), B_OK);
    // After a successful rename the entry stands for the new path, so each rename below starts
    // from where the last one ended.
    EXPECT_STREQ(entry.Path(), "/boot/c");
    EXPECT_EQ(HostText(volume.Host("/boot/c/file")), "a");
    EXPECT_FALSE(BEntry("/boot/a").Exists());
    // ".." stays on the volume.
    EXPECT_EQ(entry.Rename("/boot/../../d"), B_OK);
    EXPECT_EQ(HostText(volume.Host("/boot/d/file")), "a");
    // The second argument allows what is there to be replaced. The same target was refused above
    // without it.
    EXPECT_EQ(entry.Rename("/boot/empty", true), B_OK);
    EXPECT_EQ(HostText(volume.Host("/boot/empty/file")), "a");
    EXPECT_EQ(BEntry("/boot/missing").Rename("/boot/x"), B_ENTRY_NOT_FOUND);
}

TEST(Directory, ListsEveryEntryOnceWithoutFollowingLinks)
{
    TestVolume volume;
    std::set<std::string> names = {"plain",     "with space",  "\"quoted\"", "-dash",
                                   "new\nline", "bad\xff\xfe", ".hidden",    std::string(255, 'n')};
    for (const std::string& name : names)
        volume.WriteFile("/boot/d/" + name, "");
    volume.MakeDirectory("/boot/d/sub");
    // The link points back at the folder that holds it, so a listing that followed links would go
    // round in it.
    volume.MakeLink("/boot/d/loop", volume.Host("/boot/d"));
    names.insert("sub");
    names.insert("loop");

    BDirectory dir("/boot/d");
    ASSERT_EQ(dir.InitCheck(), B_OK);
    std::set<std::string> seen;
    BEntry entry;
    status_t status;
    while ((status = dir.GetNextEntry(&entry)) == B_OK) {
        char name[B_FILE_NAME_LENGTH];
        ASSERT_EQ(entry.GetName(name), B_OK);
        // insert says false for a name already seen, which shows an entry that was listed twice.
        EXPECT_TRUE(seen.insert(name).second) << name;
        BPath path;
        ASSERT_EQ(entry.GetPath(&path), B_OK);
        EXPECT_EQ(std::string(path.Path()), "/boot/d/" + std::string(name));
    }
    EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
    EXPECT_EQ(seen, names);
    // Asking again at the end gives the same status and does not start the listing over.
    EXPECT_EQ(dir.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);

    ASSERT_EQ(dir.Rewind(), B_OK);
    EXPECT_EQ(dir.CountEntries(), int32(names.size()));
}

// Whatever the order of creation and the file system's own order, the names
// come in ascending byte order: capitals before small letters, bytes above
// 127 after every ASCII name, a prefix before its longer names.
TEST(Directory, ListsInAscendingByteOrderOfTheNames)
{
    TestVolume volume;
    std::vector<std::string> names = {
        "b", "B",  "a", "A",       "ab", "a b", "Ab",  "\xc3\xa4pfel", "\xff",
        "z", "10", "9", ".hidden", "-x", "~",   "CVS", "cvs",          "\x7f"};
    for (int i = 0; i < 3000; i++)
        names.push_back("n" + std::to_string(i));
    std::vector<std::string> created = names;
    // A fixed seed gives the same order of creation in each run, so a failure can be repeated.
    std::shuffle(created.begin(), created.end(), std::mt19937(19));
    for (const std::string& name : created)
        volume.WriteFile("/boot/d/" + name, "");
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        // strcmp compares bytes as unsigned, which puts \xff after the ASCII names even where char
        // is signed.
        return strcmp(a.c_str(), b.c_str()) < 0;
    });

    BDirectory dir("/boot/d");
    // Lists from wherever dir stands to its end, so it needs a Rewind before it can be used a
    // second time.
    auto list = [&dir] {
        std::vector<std::string> listed;
        BEntry entry;
        while (dir.GetNextEntry(&entry) == B_OK) {
            char name[B_FILE_NAME_LENGTH];
            EXPECT_EQ(entry.GetName(name), B_OK);
            listed.push_back(name);
        }
        return listed;
    };
    std::vector<std::string> listed = list();
    EXPECT_EQ(listed, sorted);
    // The minus sign is 0x2D and the dot 0x2E, so "-x" comes just before ".hidden", and both come
    // before the digits.
    EXPECT_EQ(listed.front(), "-x");
    EXPECT_EQ(listed[listed.size() - 2], "\xc3\xa4pfel");
    EXPECT_EQ(listed.back(), "\xff");

    // A rewound listing shows the directory as it is then, in order again.
    volume.WriteFile("/boot/d/Zz", "");
    volume.Remove("/boot/d/b");
    ASSERT_EQ(dir.Rewind(), B_OK);
    sorted.erase(std::find(sorted.begin(), sorted.end(), "b"));
    // upper_bound uses the order of std::string, which for these names is the same as that of
    // strcmp, so the expected list stays sorted.
    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), std::string("Zz")), "Zz");
    EXPECT_EQ(list(), sorted);
}

TEST(Directory, ListsWhenFirstAskedAndLeavesNoDescriptorOpen)
{
    TestVolume volume;
    volume.WriteFile("/boot/d/one", "");
    volume.WriteFile("/boot/d/two", "");
    // Counts the entries of /proc/self/fd. What the listing itself may hold open is counted too,
    // but alike in both calls, so only the difference between two counts means something.
    auto openDescriptors = [] {
        int count = 0;
        BDirectory fds("/proc/self/fd");
        BEntry entry;
        while (fds.GetNextEntry(&entry) == B_OK)
            count++;
        return count;
    };
    // The volume's root stays open once a path below it was looked up.
    ASSERT_TRUE(BEntry("/boot/d").Exists());
    int before = openDescriptors();
    {
        // Opened and never listed, set again, unset.
        BDirectory dir("/boot/d");
        ASSERT_EQ(dir.InitCheck(), B_OK);
        ASSERT_EQ(dir.SetTo("/boot/d"), B_OK);
        BDirectory other("/boot/d");
        other.Unset();
        // An unset directory refuses to rewind and counts no entries, though it was opened before.
        EXPECT_EQ(other.Rewind(), B_NO_INIT);
        EXPECT_EQ(other.CountEntries(), 0);
        // The first request of any kind lists it.
        EXPECT_EQ(dir.CountEntries(), 2);
        BDirectory rewound("/boot/d");
        EXPECT_EQ(rewound.Rewind(), B_OK);
        BEntry entry;
        EXPECT_EQ(rewound.GetNextEntry(&entry), B_OK);
    }
    // All the directories above are destroyed at the closing brace, whether they were listed in
    // full, in part or not at all, so the count must be back where it was.
    EXPECT_EQ(openDescriptors(), before);
}

// GetNames reads every name once, "." and ".." left out, in whatever order
// the file system keeps; the sorted listing still starts at its first name
// afterwards, and a listing half done is not disturbed into skipping any.
TEST(Directory, GetNamesReadsEveryNameAndLeavesTheListingWhole)
{
    TestVolume volume;
    std::set<std::string> names = {"install", "revert.zip", "new\nline", std::string(255, 'n')};
    // More names than one reading of the directory returns.
    for (int i = 0; i < 2000; i++)
        names.insert("entry-" + std::to_string(i));
    for (const std::string& name : names)
        volume.WriteFile("/boot/d/" + name, "");
    volume.MakeDirectory("/boot/d/sub");
    names.insert("sub");

    // Cuts the text into names at the zero bytes: "a\0b\0" gives "a" up to position 1, then "b"
    // from 2 to 3, and ends at 4. The loop relies on a zero after the last name too. A multiset
    // keeps a name that came twice, which a set would hide.
    auto split = [](const std::string& text) {
        std::multiset<std::string> found;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\0', at);
            found.insert(text.substr(at, end - at));
            at = end + 1;
        }
        return found;
    };
    auto listed = [](BDirectory& dir) {
        std::vector<std::string> found;
        BEntry entry;
        while (dir.GetNextEntry(&entry) == B_OK) {
            char name[B_FILE_NAME_LENGTH];
            EXPECT_EQ(entry.GetName(name), B_OK);
            found.push_back(name);
        }
        return found;
    };
    const std::multiset<std::string> expected(names.begin(), names.end());
    const std::vector<std::string> sorted(names.begin(), names.end());

    BDirectory dir("/boot/d");
    // The old text must be gone after the call, since the names replace it and are not added to
    // it.
    std::string text = "stale";
    ASSERT_EQ(dir.GetNames(text), B_OK);
    EXPECT_EQ(split(text), expected);
    ASSERT_EQ(dir.GetNames(text), B_OK);
    EXPECT_EQ(split(text), expected);
    EXPECT_EQ(listed(dir), sorted);

    BDirectory half("/boot/d");
    BEntry entry;
    ASSERT_EQ(half.GetNextEntry(&entry), B_OK);
    ASSERT_EQ(half.GetNames(text), B_OK);
    EXPECT_EQ(split(text), expected);
    // One name was already taken from this listing, yet the whole list is expected: after GetNames
    // it starts over, and the first name comes a second time.
    EXPECT_EQ(listed(half), sorted);

    BDirectory unset;
    EXPECT_EQ(unset.GetNames(text), B_NO_INIT);
    // The text still held the names of the last call, so a failed call has to empty it.
    EXPECT_EQ(text, "");
}

// What lies below an open directory opens below it as its whole path opens,
// and the checks without a descriptor say what an open would: for every
// kind of entry and link, with the listing's entry type and without it, as
// the superuser and without the rights that pass over permission bits.
TEST(Directory, OpensBelowItselfAsTheWholePathOpens)
{
    TestVolume volume;
    std::string outside = (std::filesystem::temp_directory_path() / "vorn-below-XXXXXX").string();
    ASSERT_NE(mkdtemp(outside.data()), nullptr);
    {
        std::ofstream(outside + "/secret") << "host file";
    }
    volume.WriteFile("/boot/real/file", "volume file");
    volume.MakeDirectory("/boot/real/sub");
    volume.WriteFile("/boot/d/file", "file");
    volume.WriteFile("/boot/d/unreadable", "file");
    chmod(volume.Host("/boot/d/unreadable").c_str(), 0);
    volume.MakeDirectory("/boot/d/dir");
    volume.MakeDirectory("/boot/d/locked");
    chmod(volume.Host("/boot/d/locked").c_str(), 0);
    volume.WriteFile("/boot/d/new\nline", "file");
    ASSERT_EQ(mkfifo(volume.Host("/boot/d/fifo").c_str(), 0644), 0);
    const std::vector<std::pair<std::string, std::string>> links = {
        {"toFile", "file"},
        {"toDir", "dir"},
        {"toUnreadable", "unreadable"},
        {"sibling", "../real/file"},
        {"siblingDir", "../real/sub"},
        {"absolute", "/boot/real/file"},
        {"absoluteDir", "/boot/real"},
        {"volume", "/boot"},
        {"up", ".."},
        {"here", "."},
        {"host", outside + "/secret"},
        {"hostDir", outside},
        {"root", "/"},
        {"climbs", "../../../../../../../../" + outside.substr(1) + "/secret"},
        {"dangling", "missing"},
        {"loop", "loop"},
        {"proc", "/proc/self/exe"},
    };
    for (const auto& [name, target] : links)
        volume.MakeLink("/boot/d/" + name, target);

    for (bool privileged : {true, false}) {
        SCOPED_TRACE(privileged ? "as the superuser" : "as a user");
        std::optional<Unprivileged> asUser;
        if (!privileged)
            asUser.emplace();
        BDirectory dir("/boot/d");
        ASSERT_EQ(dir.InitCheck(), B_OK);
        std::string names, types;
        ASSERT_EQ(dir.GetNames(names, &types), B_OK);
        ASSERT_EQ(std::count(names.begin(), names.end(), '\0'), ptrdiff_t(types.size()));
        size_t index = 0, cases = 0;
        for (size_t at = 0; at < names.size(); index++) {
            std::string name = names.substr(at, names.find('\0', at) - at);
            at += name.size() + 1;
            SCOPED_TRACE(name);
            std::string path = "/boot/d/" + name;
            BFile whole(path.c_str(), B_READ_ONLY);
            BFile below(&dir, name.c_str(), B_READ_ONLY);
            EXPECT_EQ(below.InitCheck(), whole.InitCheck());
            EXPECT_STREQ(below.Path(), whole.InitCheck() == B_OK ? path.c_str() : "");
            BDirectory wholeDir(path.c_str());
            BDirectory belowDir(&dir, name.c_str());
            EXPECT_EQ(belowDir.InitCheck(), wholeDir.InitCheck());
            for (uint8 type : {uint8(types[index]), uint8(DT_UNKNOWN)}) {
                EXPECT_EQ(dir.CanOpen(name.c_str(), B_FILE_NODE, type), whole.InitCheck() == B_OK)
                    << "type " << int(type);
                EXPECT_EQ(dir.CanOpen(name.c_str(), B_DIRECTORY_NODE, type),
                          wholeDir.InitCheck() == B_OK)
                    << "type " << int(type);
            }
            cases++;
        }
        EXPECT_EQ(cases, links.size() + 6);
        // A path of more than one name, and names that are not below it.
        EXPECT_EQ(BFile(&dir, "dir/../file", B_READ_ONLY).InitCheck(), B_OK);
        EXPECT_EQ(BDirectory(&dir, "up/real").InitCheck(), B_OK);
        EXPECT_EQ(BDirectory(&dir, "..").InitCheck(), B_OK);
        EXPECT_FALSE(dir.CanOpen("..", B_DIRECTORY_NODE));
        EXPECT_FALSE(dir.CanOpen("dir/../file", B_FILE_NODE));
        EXPECT_EQ(BFile(&dir, "missing", B_READ_ONLY).InitCheck(), B_ENTRY_NOT_FOUND);
        BDirectory unset;
        EXPECT_EQ(BDirectory(&unset, "file").InitCheck(), B_NO_INIT);
        EXPECT_EQ(BFile(&unset, "file", B_READ_ONLY).InitCheck(), B_NO_INIT);
        EXPECT_FALSE(unset.CanOpen("file", B_FILE_NODE));
    }
    // The privileged pass saw the unreadable entries open, the other not.
    {
        BDirectory dir("/boot/d");
        EXPECT_TRUE(dir.CanOpen("unreadable", B_FILE_NODE, DT_REG));
        Unprivileged asUser;
        EXPECT_FALSE(dir.CanOpen("unreadable", B_FILE_NODE, DT_REG));
        EXPECT_FALSE(dir.CanOpen("locked", B_DIRECTORY_NODE, DT_DIR));
        EXPECT_TRUE(dir.CanOpen("toDir", B_DIRECTORY_NODE, DT_LNK));
        EXPECT_FALSE(dir.CanOpen("host", B_FILE_NODE, DT_LNK));
    }
    chmod(volume.Host("/boot/d/locked").c_str(), 0755);
    std::filesystem::remove_all(outside);
}

TEST(Directory, CreateDirectoryMakesParentsWithTheGivenMode)
{
    TestVolume volume;
    ASSERT_EQ(create_directory("/boot/vorn/a/b", 0775), B_OK);
    struct stat info;
    ASSERT_EQ(stat(volume.Host("/boot/vorn/a/b").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Under the common umask of 022 a bare mkdir would give 0755, so group write is there only if
    // the mode is kept from the umask.
    EXPECT_EQ(info.st_mode & 0777, 0775u);
    // A directory that is already there counts as success. A plain file in its place, or as one of
    // its parents, is an error.
    EXPECT_EQ(create_directory("/boot/vorn/a/b", 0775), B_OK);

    volume.WriteFile("/boot/plain", "");
    EXPECT_NE(create_directory("/boot/plain", 0775), B_OK);
    EXPECT_NE(create_directory("/boot/plain/below", 0775), B_OK);
}

TEST(Path, JoinsAndSplits)
{
    BPath path("/boot/vorn", "packages");
    EXPECT_STREQ(path.Path(), "/boot/vorn/packages");
    EXPECT_STREQ(path.Leaf(), "packages");
    // Append takes relative paths only. An absolute one is refused and does not replace what the
    // path held.
    EXPECT_EQ(path.Append("/absolute"), B_BAD_VALUE);
    entry_ref ref("/boot/home/Desktop/link");
    EXPECT_STREQ(ref.Name(), "link");
    EXPECT_STREQ(BPath(&ref).Path(), "/boot/home/Desktop/link");
    EXPECT_EQ(BPath("").InitCheck(), B_BAD_VALUE);
}

TEST(BootVolume, FileAddressesReachTheDesktopOnTheVolume)
{
    TestVolume volume;
    const std::string root = "file://" + volume.Root();
    struct Case
    {
        const char* address;
        // The address is decoded, resolved and escaped anew, so a bare & comes out as %26. Escaped
        // slashes count as slashes before the dots are resolved: %2F..%2F..%2Fetc ends at /etc
        // below the root. An address that is not a local one in /boot comes back unchanged.
        std::string desktop;
    } cases[] = {
        {"file:///boot/var/mirror/a.zip", root + "/var/mirror/a.zip"},
        {"file://localhost/boot", root},
        {"file:///boot/a%20b/c&d", root + "/a%20b/c%26d"},
        {"file:///boot/../../etc/passwd", root + "/etc/passwd"},
        {"file:///boot%2F..%2F..%2Fetc", root + "/etc"},
        {"file:///bootstrap/x", "file:///bootstrap/x"},
        {"file:///tmp/x", "file:///tmp/x"},
        {"file://elsewhere.invalid/boot/x", "file://elsewhere.invalid/boot/x"},
        {"file:///boot/%00", "file:///boot/%00"},
        {"http://example.com/boot/x", "http://example.com/boot/x"},
        {"/boot/x", "/boot/x"},
        {"see file:///boot/x", "see file:///boot/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vorn::DesktopAddress(c.address), c.desktop) << c.address;
}
