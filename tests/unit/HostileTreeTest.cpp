// The package record on the hostile tree of tools/hostile-tree: Init on every
// entry four levels below the package root finishes within a time bound,
// keeps every text inside its field, and gives the outcome each kind of
// entry calls for.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include <VornDefs.h>

#include "Package.h"
#include "TestVolume.h"
#include "Unprivileged.h"

using vorn::test::CaptureStdout;
using vorn::test::RunProgram;
using vorn::test::TestVolume;

namespace {

// Ends the process when a step outlasts its bound, so that a hang fails the
// test at once instead of stalling the run.
class Watchdog
{
public:
    // The new thread sleeps until the destructor sets finished or the time runs out. The text is
    // moved into the lambda, so it does not depend on the caller's string.
    Watchdog(int seconds, std::string what)
        : thread([this, seconds, what = std::move(what)] {
              std::unique_lock lock(mutex);
              // The predicate covers spurious wake-ups and also a destructor that ran before the
              // wait began. The call returns false only if finished is still unset at the
              // deadline.
              if (!done.wait_for(lock, std::chrono::seconds(seconds),
                                 [this] { return finished; })) {
                  fprintf(stderr, "hung for %d s: %s\n", seconds, what.c_str());
                  // The hung step cannot be unwound, so _exit leaves without destructors or exit
                  // handlers. The message is already out, since stderr is not buffered.
                  _exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            // Setting the flag under the mutex closes the gap between the predicate check and the
            // sleep, in which a notification would be lost.
            std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_one();
        // The thread uses the other members, so it has to end before they are destroyed.
        thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    // Declared last because members are initialised in this order: the thread starts at once and
    // needs the mutex, the condition and the flag ready.
    std::thread thread;
};

// Every entry exactly four levels below the root, following links on the
// way down as the scan does; the depth bounds the link loops.
void Walk(const std::string& host, std::vector<std::string>& names,
          std::vector<std::vector<std::string>>& found)
{
    // The depth is tested before opendir, so the fourth level is recorded whatever its kind: a
    // fifo, a device or a dangling link is listed without being opened.
    if (names.size() == 4) {
        found.push_back(names);
        return;
    }
    DIR* dir = opendir(host.c_str());
    // Plain files and unreadable directories above the fourth level end the descent here and add
    // nothing.
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // One vector serves as the path stack of the whole walk. Each push needs its pop, or later
        // siblings would get a wrong depth and wrong names.
        names.push_back(name);
        Walk(host + "/" + name, names, found);
        names.pop_back();
    }
    closedir(dir);
}

// A file name cannot contain a slash, so the joined path is a unique key for the outcomes.
std::string Join(const std::vector<std::string>& names)
{
    std::string path;
    for (const std::string& name : names)
        path += (path.empty() ? "" : "/") + name;
    return path;
}

struct Outcome
{
    // The texts are copied into strings because the package they come from lives for one round of
    // the loop only.
    status_t status;
    std::string log;
    std::string authorName;
    std::string displayName;
    uint8 packageType;
    uint8 packageLicense;
};

// Runs Init on every version entry of a freshly generated hostile tree.
std::map<std::string, Outcome> InitEverything(const TestVolume& volume)
{
    std::string output;
    // A failure of the tool is recorded but does not stop the run; entries it did not create show
    // up later as missing from the map.
    EXPECT_EQ(RunProgram({VORN_SOURCE_DIR "/tools/hostile-tree", volume.Root()}, &output, 120), 0)
        << output;

    std::vector<std::vector<std::string>> versions;
    std::vector<std::string> names;
    Walk(volume.Host("/boot/vorn/packages"), names, versions);

    std::map<std::string, Outcome> outcomes;
    for (const std::vector<std::string>& version : versions) {
        std::string path = Join(version);
        // Made anew for each entry, so the 60 seconds apply to one package and not to the tree.
        // Declared first, it is destroyed last and also covers reading the log and destroying the
        // package.
        Watchdog watchdog(60, "Package::Init on " + path);
        CaptureStdout capture;
        Package package(version[0].c_str(), version[1].c_str(), version[2].c_str(),
                        version[3].c_str());
        status_t status;
        {
            // Permissions keep the reader out as they keep out a user.
            Unprivileged asUser;
            status = package.Init();
        }
        std::string log = capture.Text();

        for (const char* text :
             {package.authorName, package.authorEmail, package.authorURL, package.porterName,
              package.porterEmail, package.porterURL, package.maintainerName,
              package.maintainerEmail, package.maintainerURL, package.packageCategory,
              package.packageSubcategory, package.packageName, package.packageVersion,
              package.packageDisplayName, package.x86BinURL, package.x86SrcURL,
              package.x86DocURL}) {
            // strnlen returns PACKAGE_TEXT_LENGTH when it meets no zero within the field. A
            // smaller result proves that the text ends inside, without reading past it.
            EXPECT_LT(strnlen(text, PACKAGE_TEXT_LENGTH), PACKAGE_TEXT_LENGTH) << path;
        }
        // The range holds for successful records only; after a failure the value is not checked.
        if (status == B_OK) {
            EXPECT_TRUE(package.packageRestart >= 1 && package.packageRestart <= 4) << path;
        }
        outcomes[path] = {status,
                          log,
                          package.authorName,
                          package.packageDisplayName,
                          package.packageType,
                          package.packageLicense};
    }
    return outcomes;
}

} // namespace

TEST(HostileTree, EveryVersionEntryInitsWithinItsBound)
{
    TestVolume volume;
    std::map<std::string, Outcome> outcomes = InitEverything(volume);
    const std::string refused = "ERROR: Package::Init() cannot SetTo infoFile\n";
    const std::string good = "Good";
    const std::string n255(255, 'n');
    // Four names of 255 bytes, the usual Linux limit for one name, and three slashes make 1023
    // characters below the package root.
    const std::string longest = std::string(255, 'c') + "/" + std::string(255, 's') + "/" +
                                std::string(255, 'a') + "/" + std::string(255, 'v');

    struct Case
    {
        // Has to match the output of Join() exactly, relative to the package root.
        std::string path;
        bool succeeds;
        std::string logged;      // a line the log must hold, if any
        std::string displayName; // when it succeeds
    };
    // Three of the four levels; the name appended in each row is the version entry.
    const std::string kinds = "info-kinds/files/app/";
    // An empty log text or display name means that it is not compared, as for "huge", whose name
    // is left open. Expected names keep odd bytes: the carriage return of "crlf" stays in
    // "Good\r".
    const Case cases[] = {
        {"aaa/good/tool/1.0", true, "", good},
        {"aaa/good/tool/1.1", true, "", good},
        {"zzz/good/tool/2.0", true, "", good},
        {kinds + "fifo", false, refused, ""},
        {kinds + "directory", false, refused, ""},
        {kinds + "self-link", false, refused, ""},
        {kinds + "dangling-link", false, refused, ""},
        {kinds + "device", false, refused, ""},
        {kinds + "unreadable", false, refused, ""},
        {kinds + "empty", false, "ERROR: Package::ReadInfo() found unknown versionMajor\n", ""},
        {kinds + "huge", true, "", ""},
        {kinds + "long-line", true, "", ""},
        {kinds + "binary", true, "", ""},
        {kinds + "binary-first", false, "", ""},
        {kinds + "crlf", true, "unknown value in PACKAGE_TYPE(): \"SINGLE\r\"\n", "Good\r"},
        {kinds + "nul-bytes", true, "", ""},
        {kinds + "locked", false, "", ""},
        {longest, true, "", good},
        {"names/odd/" + n255 + "/1.0", true, "", good},
        {"names/odd/new\nline/1.0", true, "", good},
        {"names/odd/quo\"te's/1.0", true, "", good},
        {"names/odd/--help/-1.0", true, "", good},
        {"names/odd/-rf/1.0", true, "", good},
        {"names/odd/\xff\xfe\xc3(/1.0", true, "", good},
        {"names/odd/$(touch pwned)/1.0", true, "", good},
        {"names/odd/sp ace * ?/1.0", true, "", good},
        {"cvs-levels/sub/app/1.0", true, "", good},
        {"cvs-levels/sub/cvs/1.0", true, "", good},
        {"cvs-levels/sub/app/CVS", false, refused, ""},
        {"links/sub/good/1.0", true, "", good},
        {"loop-a/to-b/to-a/to-b", false, refused, ""},
        {"loop-self/here/here/here", false, refused, ""},
        {"files/sub/app/plain", false, "ERROR: Package::Init() cannot SetTo packageDirectory\n",
         ""},
        {"files/sub/app/1.0", true, "", good},
        {"deep/sub/app/1.0", true, "", good},
    };
    // Only the listed entries have an expected outcome. The others of the tree have still passed
    // the time and field checks in InitEverything.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Looked up with find, since operator[] would insert an empty outcome and hide that the
        // entry is missing.
        auto found = outcomes.find(c.path);
        ASSERT_NE(found, outcomes.end()) << "not in the generated tree";
        const Outcome& outcome = found->second;
        // Only success or failure is compared here, not the exact error code.
        EXPECT_EQ(outcome.status == B_OK, c.succeeds) << outcome.status;
        if (!c.logged.empty()) {
            EXPECT_NE(outcome.log.find(c.logged), std::string::npos) << outcome.log;
        }
        if (c.succeeds && !c.displayName.empty()) {
            EXPECT_EQ(outcome.displayName, c.displayName);
        }
    }
}

TEST(HostileTree, OverlongAndOddLinesAreCutToTheirFields)
{
    TestVolume volume;
    // The tree is generated and initialised again in a volume of its own, so this test does not
    // depend on the one before it.
    std::map<std::string, Outcome> outcomes = InitEverything(volume);
    const std::string kinds = "info-kinds/files/app/";

    struct Case
    {
        std::string version;
        std::string authorName;
        uint8 packageType;
        uint8 packageLicense;
    };
    // A cut value keeps 255 characters, followed by its final zero. Type 0 is what remains when no
    // enumeration matched; the 1 of "nul-bytes" shows that the match works once the zero bytes are
    // gone.
    const Case cases[] = {
        // 100 lines of 100 000 bytes: each cut to the line buffer, the value
        // to its field.
        {"huge", std::string(255, 'x'), 0, 0},
        // The last line, without a newline and longer than the line buffer.
        {"long-line", std::string(255, 'y'), 0, 0},
        // Carriage returns stay in the values: no enumeration matches.
        {"crlf", "A. Author\r", 0, 0},
        // Zero bytes are dropped from the text.
        {"nul-bytes", "A. Author", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        auto found = outcomes.find(kinds + c.version);
        ASSERT_NE(found, outcomes.end());
        EXPECT_EQ(found->second.status, B_OK);
        EXPECT_EQ(found->second.authorName, c.authorName);
        EXPECT_EQ(found->second.packageType, c.packageType);
        EXPECT_EQ(found->second.packageLicense, c.packageLicense);
    }
    // A missing entry fails here too: operator[] would create an outcome with status 0, which is
    // B_OK and not VORN_ERROR.
    EXPECT_EQ(outcomes[kinds + "binary-first"].status, VORN_ERROR);
    EXPECT_EQ(outcomes[kinds + "empty"].status, VORN_ERROR);
}
