// The package record: names and paths, the probes of the registry, the
// package directory and the archives, and the operations that only report.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <Directory.h>
#include <File.h>

#include "Package.h"
#include "TestVolume.h"
#include "utilfuncs.h"

using vorn::test::CaptureStdout;
using vorn::test::TestVolume;

namespace {

// Both paths end in the same four levels, so a Package built from "net", "web", "tool" and "1.2"
// resolves to exactly these two directories. Changing a level here means changing those
// constructor arguments in the tests too.
const std::string kPackage = "/boot/vorn/packages/net/web/tool/1.2";
const std::string kRegistry = "/boot/vorn/registry/net/web/tool/1.2";
// The first line has to stay the parser version, because kReaderLog quotes it as the line found.
// The last segment of each URL, such as tool-bin.zip, is the file name that the archive probes
// look for.
const std::string kInfo = "PARSER_VERSION = 1.0\n"
                          "X86_BIN_URL = ftp://host/pub/tool-bin.zip\n"
                          "X86_SRC_URL = ftp://host/pub/tool-src.zip\n"
                          "X86_DOC_URL = ftp://host/pub/tool-doc.zip\n";

// Init() prints this line even when there is no registry directory, so it opens every expected log
// below.
const std::string kRegistryLine = "Package::Init(): reading registry directory\n";
const std::string kPackageLine = "Package::Init(): reading package directory\n";
// The reader prints the same three lines whether the description holds one line or several, so
// this constant serves for all the descriptions here that start with version 1.0.
const std::string kReaderLog = "Package::ReadInfo() found line:\nPARSER_VERSION = 1.0\n"
                               "Package::ReadInfo() checking for PARSER_VERSION\n"
                               "Package::ReadInfo_1_0() reading infoFile\n";

// The order is also the order in which Init() reports these files, and each position must match
// the flag at the same index in kOptionalFlags.
const char* const kOptionalFiles[] = {"notes",         "preinstall",  "postinstall", "preremove",
                                      "postremove",    "preupgrade",  "postupgrade", "incompatible",
                                      "prerequisites", "installtext", "removetext"};

// Entry i is the member that kOptionalFiles[i] sets: index 0 pairs "notes" with hasNotes, index 10
// pairs "removetext" with hasRemovetext. An entry added to one array needs its partner at the same
// position in the other.
uint8 Package::*const kOptionalFlags[] = {
    &Package::hasNotes,       &Package::hasPreinstall,   &Package::hasPostinstall,
    &Package::hasPreremove,   &Package::hasPostremove,   &Package::hasPreupgrade,
    &Package::hasPostupgrade, &Package::hasIncompatible, &Package::hasPrerequisites,
    &Package::hasInstalltext, &Package::hasRemovetext};

// A package version with a description file and a manifest directory.
void MakePackage(const TestVolume& volume, const std::string& info = kInfo)
{
    // Nothing creates kPackage beforehand, so the tests count on WriteFile to make the missing
    // parent directories.
    volume.WriteFile(kPackage + "/info", info);
    volume.MakeDirectory(kPackage + "/manifest");
}

// The log is replaced on each call, not appended to, so a test that runs Init() twice can compare
// the second output alone. The constructor's line is not in it, since the package already exists
// when the capture starts.
status_t RunInit(Package& package, std::string* log)
{
    CaptureStdout capture;
    status_t status = package.Init();
    *log = capture.Text();
    return status;
}

// The action returns nothing, so callers that need a status assign it to a local variable captured
// by reference. Objects created inside the action are also destroyed inside it, which puts their
// destructor output into the text.
std::string Capture(const std::function<void()>& action)
{
    CaptureStdout capture;
    action();
    return capture.Text();
}

} // namespace

// The package lives and dies inside the captured action, so the log must hold both the creating
// and the destroying line and nothing between them.
TEST(PackageRecord, ConstructorBuildsPathsAndWritesItsLines)
{
    TestVolume volume;
    std::string log = Capture([] {
        Package package("net", "web", "tool", "1.2");
        EXPECT_STREQ(package.category, "net");
        EXPECT_STREQ(package.subCategory, "web");
        EXPECT_STREQ(package.app, "tool");
        EXPECT_STREQ(package.version, "1.2");
        EXPECT_EQ(std::string(package.packagePath), kPackage);
        EXPECT_EQ(std::string(package.registryPath), kRegistry);
        EXPECT_STREQ(package.authorName, "");
        EXPECT_STREQ(package.x86DocURL, "");
        EXPECT_EQ(package.packageRestart, 0);
        EXPECT_EQ(package.hasNotes, 0);
        // B_NO_INIT, as opposed to an error such as B_ENTRY_NOT_FOUND, shows that the constructor
        // creates these three objects without pointing them at a path. That happens in Init().
        EXPECT_EQ(package.infoFile->InitCheck(), B_NO_INIT);
        EXPECT_EQ(package.packageDirectory->InitCheck(), B_NO_INIT);
        EXPECT_EQ(package.manifestDirectory->InitCheck(), B_NO_INIT);
    });
    EXPECT_EQ(log, "Creating Object: Package\nDestroying Object: Package\n");
}

// The match is exact and respects case: "system" gives 1, while "System", "systems" and the empty
// name give 2. The constructor alone decides this, so no volume is needed.
TEST(PackageRecord, SystemCategoryInstallsIntoTheSystemArea)
{
    struct Case
    {
        const char* category;
        uint8 systemPackage;
    } cases[] = {{"system", 1}, {"System", 2}, {"systems", 2}, {"net", 2}, {"", 2}};
    for (const Case& c : cases) {
        Package package(c.category, "s", "a", "v");
        EXPECT_EQ(package.systemPackage, c.systemPackage) << c.category;
    }
}

TEST(PackageRecord, LongNamesAreCut)
{
    // Each name of 400 characters keeps its first 255. The paths are joined from the cut names but
    // not cut themselves: 20 characters of prefix, four names of 255 and three slashes make 1043.
    const std::string longName(400, 'n');
    const std::string cut(255, 'n');
    Package package(longName.c_str(), longName.c_str(), longName.c_str(), longName.c_str());
    EXPECT_EQ(std::string(package.category), cut);
    EXPECT_EQ(std::string(package.version), cut);
    EXPECT_EQ(std::string(package.packagePath),
              "/boot/vorn/packages/" + cut + "/" + cut + "/" + cut + "/" + cut);
    EXPECT_EQ(std::string(package.registryPath),
              "/boot/vorn/registry/" + cut + "/" + cut + "/" + cut + "/" + cut);

    // Init() has to fail cleanly on a path of this length. The test leaves the exact error code
    // open and only rules out B_OK.
    TestVolume volume;
    std::string log;
    EXPECT_NE(RunInit(package, &log), B_OK);
}

// With everything on disk at once, this pins the order of the whole log: the registry components
// BIN, SRC and DOC, then the package directory, then the description file.
TEST(PackageRecord, InitLogsEverythingItFinds)
{
    TestVolume volume;
    MakePackage(volume);
    for (const char* name : kOptionalFiles)
        volume.WriteFile(kPackage + "/" + name, "x");
    volume.WriteFile(kRegistry + "/BIN/install", "");
    volume.WriteFile(kRegistry + "/BIN/revert.zip", "");
    // SRC gets an archive to revert to but no install marker, so its directory is reported while
    // srcInstalled and srcCanRevert both stay 0.
    volume.WriteFile(kRegistry + "/SRC/revert.zip", "");
    volume.MakeDirectory(kRegistry + "/DOC");
    volume.WriteFile("/boot/vorn/distfiles/net/web/tool/tool-bin.zip", "zip");

    Package package("net", "web", "tool", "1.2");
    std::string log;
    EXPECT_EQ(RunInit(package, &log), B_OK);
    // The text is compared as a whole, so an extra, missing or moved line fails the test. Finding
    // the binary archive prints nothing, which leaves binPresent as its only trace.
    EXPECT_EQ(log, kRegistryLine +
                       "\tfound binary directory\n\tfound install\n\tcan revert\n"
                       "\tfound source directory\n"
                       "\tfound documentation directory\n" +
                       kPackageLine +
                       "\tfound notes file\n\tfound preinstall file\n\tfound postinstall file\n"
                       "\tfound preremove file\n\tfound postremove file\n"
                       "\tfound preupgrade file\n\tfound postupgrade file\n"
                       "\tfound incompatible file\n\tfound prerequisites file\n"
                       "\tfound installtext file\n\tfound removetext file\n" +
                       kReaderLog);
    for (uint8 Package::*flag : kOptionalFlags)
        EXPECT_EQ(package.*flag, 1);
    EXPECT_EQ(package.binInstalled, 1);
    EXPECT_EQ(package.binCanRevert, 1);
    EXPECT_EQ(package.srcInstalled, 0);
    EXPECT_EQ(package.srcCanRevert, 0);
    EXPECT_EQ(package.docInstalled, 0);
    EXPECT_EQ(package.binPresent, 1);
    EXPECT_EQ(package.srcPresent, 0);
    EXPECT_EQ(package.docPresent, 0);
    EXPECT_EQ(package.packageDirectory->InitCheck(), B_OK);
    EXPECT_EQ(package.manifestDirectory->InitCheck(), B_OK);
    EXPECT_EQ(package.infoFile->InitCheck(), B_OK);
}

// Seven setups for each of three components give 21 runs, each on a fresh volume, so no marker
// carries over from one run to the next.
TEST(PackageRecord, RegistryMarkers)
{
    enum Setup
    {
        NO_DIRECTORY,
        EMPTY_DIRECTORY,
        INSTALL,
        INSTALL_AND_REVERT,
        REVERT_ONLY,
        NOT_A_DIRECTORY,
        INSTALL_IS_A_DIRECTORY,
    };
    struct Case
    {
        Setup setup;
        // Says whether the component's "found ... directory" line is expected. The marker lines in
        // the next field are only added to the expected log when it is.
        bool directoryLine;
        std::string lines;
        uint8 installed;
        uint8 canRevert;
    } cases[] = {
        {NO_DIRECTORY, false, "", 0, 0},
        {EMPTY_DIRECTORY, true, "", 0, 0},
        {INSTALL, true, "\tfound install\n", 1, 0},
        {INSTALL_AND_REVERT, true, "\tfound install\n\tcan revert\n", 1, 1},
        {REVERT_ONLY, true, "", 0, 0},
        {NOT_A_DIRECTORY, false, "", 0, 0},
        {INSTALL_IS_A_DIRECTORY, true, "", 0, 0},
    };
    struct Component
    {
        const char* directory;
        const char* line;
        // Pointers to members let one loop body check the fields of whichever component is being
        // tested.
        uint8 Package::*installed;
        uint8 Package::*canRevert;
    } components[] = {
        {"BIN", "\tfound binary directory\n", &Package::binInstalled, &Package::binCanRevert},
        {"SRC", "\tfound source directory\n", &Package::srcInstalled, &Package::srcCanRevert},
        {"DOC", "\tfound documentation directory\n", &Package::docInstalled,
         &Package::docCanRevert},
    };
    for (const Component& component : components) {
        for (const Case& c : cases) {
            TestVolume volume;
            MakePackage(volume, "PARSER_VERSION = 1.0\n");
            // The registry directory exists in every case, so NO_DIRECTORY tests a missing
            // component directory and not a missing registry.
            volume.MakeDirectory(kRegistry);
            const std::string dir = kRegistry + "/" + component.directory;
            switch (c.setup) {
            case NO_DIRECTORY:
                break;
            case EMPTY_DIRECTORY:
                volume.MakeDirectory(dir);
                break;
            case INSTALL:
                volume.WriteFile(dir + "/install", "");
                break;
            case INSTALL_AND_REVERT:
                volume.WriteFile(dir + "/install", "");
                volume.WriteFile(dir + "/revert.zip", "");
                break;
            // A revert.zip counts only beside an install marker, so this case reports the
            // directory and leaves both flags at 0.
            case REVERT_ONLY:
                volume.WriteFile(dir + "/revert.zip", "");
                break;
            // A regular file named BIN, SRC or DOC does not open as a directory, so even the
            // directory line is missing from the log.
            case NOT_A_DIRECTORY:
                volume.WriteFile(dir, "");
                break;
            // An install entry that is a directory does not count as the marker, and the
            // revert.zip next to it is then ignored as well.
            case INSTALL_IS_A_DIRECTORY:
                volume.MakeDirectory(dir + "/install");
                volume.WriteFile(dir + "/revert.zip", "");
                break;
            }
            Package package("net", "web", "tool", "1.2");
            std::string log;
            EXPECT_EQ(RunInit(package, &log), B_OK);
            std::string expected = kRegistryLine;
            if (c.directoryLine)
                expected += component.line + c.lines;
            EXPECT_EQ(log, expected + kPackageLine + kReaderLog)
                << component.directory << " case " << c.setup;
            EXPECT_EQ(package.*component.installed, c.installed)
                << component.directory << " case " << c.setup;
            EXPECT_EQ(package.*component.canRevert, c.canRevert)
                << component.directory << " case " << c.setup;
            // A marker must not leak into another component: with BIN under test, the SRC and DOC
            // flags have to stay 0. The addresses can be compared because both loops refer to
            // elements of the same array.
            for (const Component& other : components) {
                if (&other == &component)
                    continue;
                EXPECT_EQ(package.*other.installed, 0);
                EXPECT_EQ(package.*other.canRevert, 0);
            }
        }
    }
}

TEST(PackageRecord, EachOptionalFileSetsItsOwnFlag)
{
    // Each round writes file i and makes a directory with the name of the next one, wrapping at
    // the end. Round 0 has a notes file and a preinstall directory; round 10 has a removetext file
    // and a notes directory.
    for (size_t i = 0; i < std::size(kOptionalFiles); i++) {
        TestVolume volume;
        MakePackage(volume);
        volume.WriteFile(kPackage + "/" + kOptionalFiles[i], "");
        // A directory of an optional file's name does not count.
        volume.MakeDirectory(kPackage + "/" + kOptionalFiles[(i + 1) % std::size(kOptionalFiles)]);
        Package package("net", "web", "tool", "1.2");
        std::string log;
        EXPECT_EQ(RunInit(package, &log), B_OK);
        EXPECT_EQ(log, kRegistryLine + kPackageLine + "\tfound " + kOptionalFiles[i] + " file\n" +
                           kReaderLog);
        // Checking all the flags, not just flag i, catches a file that sets the wrong member as
        // well as a directory that was counted.
        for (size_t j = 0; j < std::size(kOptionalFlags); j++)
            EXPECT_EQ(package.*kOptionalFlags[j], i == j ? 1 : 0) << kOptionalFiles[j];
    }
}

// What the listing of the package and registry directories names is opened,
// and only what opens as a regular file (or, for a component, a directory)
// counts: a link to a file counts, a dangling link, a FIFO or a directory of
// that name does not.
TEST(PackageRecord, WhatIsListedCountsOnlyWhenItOpens)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough here because the lambdas below capture nothing. They
        // get the volume and the path as arguments.
        void (*make)(const TestVolume& volume, const std::string& path);
        bool counts;
    } cases[] = {
        {"regular file", [](const TestVolume& v, const std::string& p) { v.WriteFile(p, ""); },
         true},
        {"link to a file",
         [](const TestVolume& v, const std::string& p) {
             // For the path ending in postremove, the target is a file postremove.target beside
             // it. That name matches nothing Init() looks for, so only the link can make the entry
             // count.
             v.WriteFile(p + ".target", "");
             // The link holds just the file name, which resolves against the link's own directory
             // and so stays inside the test volume.
             v.MakeLink(p, p.substr(p.rfind('/') + 1) + ".target");
         },
         true},
        {"dangling link",
         [](const TestVolume& v, const std::string& p) { v.MakeLink(p, "nowhere"); }, false},
        {"fifo",
         [](const TestVolume& v, const std::string& p) {
             // mkfifo() works on the real file system and needs the host path of the volume entry.
             // A failed ASSERT_EQ leaves only this lambda, not the test around it.
             ASSERT_EQ(mkfifo(v.Host(p).c_str(), 0644), 0);
         },
         false},
        {"directory", [](const TestVolume& v, const std::string& p) { v.MakeDirectory(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestVolume volume;
        MakePackage(volume);
        // The same kind of entry is made twice, as an optional file and as an install marker,
        // because both probes must follow the same rule.
        c.make(volume, kPackage + "/postremove");
        volume.MakeDirectory(kRegistry + "/SRC");
        c.make(volume, kRegistry + "/SRC/install");
        Package package("net", "web", "tool", "1.2");
        std::string log;
        EXPECT_EQ(RunInit(package, &log), B_OK);
        EXPECT_EQ(package.hasPostremove, c.counts ? 1 : 0);
        EXPECT_EQ(package.srcInstalled, c.counts ? 1 : 0);
        EXPECT_EQ(log, kRegistryLine + "\tfound source directory\n" +
                           (c.counts ? "\tfound install\n" : "") + kPackageLine +
                           (c.counts ? "\tfound postremove file\n" : "") + kReaderLog);
    }
}

TEST(PackageRecord, ArchivesAreFoundByTheFileNameOfTheirURL)
{
    struct Case
    {
        std::string info;
        // An empty path means that no archive is written, so the URLs alone must not set any of
        // the flags.
        std::string archive;
        uint8 bin, src, doc;
    } cases[] = {
        {kInfo, "/boot/vorn/distfiles/net/web/tool/tool-bin.zip", 1, 0, 0},
        {kInfo, "/boot/vorn/sourcefiles/net/web/tool/tool-src.zip", 0, 1, 0},
        {kInfo, "/boot/vorn/docfiles/net/web/tool/tool-doc.zip", 0, 0, 1},
        // The archive directories have no version level.
        {kInfo, "/boot/vorn/distfiles/net/web/tool/1.2/tool-bin.zip", 0, 0, 0},
        // Each component looks in its own directory.
        {kInfo, "/boot/vorn/distfiles/net/web/tool/tool-src.zip", 0, 0, 0},
        {kInfo, "", 0, 0, 0},
        {"PARSER_VERSION = 1.0\nX86_BIN_URL = NONE\n", "/boot/vorn/distfiles/net/web/tool/NONE", 0,
         0, 0},
        {"PARSER_VERSION = 1.0\nX86_BIN_URL = tool-bin.zip\n",
         "/boot/vorn/distfiles/net/web/tool/tool-bin.zip", 1, 0, 0},
        {"PARSER_VERSION = 1.0\nX86_BIN_URL = ftp://host/pub/\n",
         "/boot/vorn/distfiles/net/web/tool/x", 0, 0, 0},
        {"PARSER_VERSION = 1.0\nPPC_BIN_URL = ftp://host/pub/tool-bin.zip\n",
         "/boot/vorn/distfiles/net/web/tool/tool-bin.zip", 0, 0, 0},
    };
    for (const Case& c : cases) {
        TestVolume volume;
        MakePackage(volume, c.info);
        if (!c.archive.empty())
            volume.WriteFile(c.archive, "zip");
        Package package("net", "web", "tool", "1.2");
        std::string log;
        EXPECT_EQ(RunInit(package, &log), B_OK);
        EXPECT_EQ(package.binPresent, c.bin) << c.archive;
        EXPECT_EQ(package.srcPresent, c.src) << c.archive;
        EXPECT_EQ(package.docPresent, c.doc) << c.archive;
        // The archive probe works silently: whether or not it finds the file, its directory must
        // not show up in the log.
        EXPECT_EQ(log.find("distfiles"), std::string::npos);
    }
}

// One object goes through Init() twice while the disk changes in between. Flags are worked out
// afresh each time, whereas texts and enumerations change only when a line in the new description
// sets them.
TEST(PackageRecord, ASecondInitSeesTheDiskAsItIsNow)
{
    TestVolume volume;
    MakePackage(volume, kInfo + "AUTHOR_NAME = Someone\nPACKAGE_TYPE = SINGLE\n");
    volume.WriteFile(kPackage + "/notes", "n");
    for (const char* component : {"BIN", "SRC", "DOC"}) {
        volume.WriteFile(kRegistry + "/" + component + "/install", "");
        volume.WriteFile(kRegistry + "/" + component + "/revert.zip", "");
    }
    volume.WriteFile("/boot/vorn/distfiles/net/web/tool/tool-bin.zip", "zip");
    volume.WriteFile("/boot/vorn/sourcefiles/net/web/tool/tool-src.zip", "zip");

    Package package("net", "web", "tool", "1.2");
    std::string log;
    ASSERT_EQ(RunInit(package, &log), B_OK);
    // Each flag is 0 or 1, so a sum of 3 means that all three components are installed. The zero
    // sums after the second call work the same way.
    EXPECT_EQ(package.binInstalled + package.srcInstalled + package.docInstalled, 3);
    EXPECT_EQ(package.binCanRevert + package.srcCanRevert + package.docCanRevert, 3);
    EXPECT_EQ(package.binPresent, 1);
    EXPECT_EQ(package.srcPresent, 1);
    EXPECT_EQ(package.hasNotes, 1);
    EXPECT_EQ(package.hasPreinstall, 0);

    volume.Remove(kRegistry);
    volume.Remove("/boot/vorn/distfiles/net/web/tool/tool-bin.zip");
    volume.Remove(kPackage + "/notes");
    volume.WriteFile(kPackage + "/preinstall", "p");
    // The new description drops the binary URL and the author, keeps the source URL and changes
    // the package type, which covers a value that goes, one that stays and one that is
    // overwritten.
    volume.WriteFile(kPackage + "/info", "PARSER_VERSION = 1.0\n"
                                         "X86_SRC_URL = ftp://host/pub/tool-src.zip\n"
                                         "PACKAGE_TYPE = MULTI\n");

    ASSERT_EQ(RunInit(package, &log), B_OK);
    // The missing registry brings no error line. Init() prints its registry line and moves on to
    // the package directory.
    EXPECT_EQ(log, kRegistryLine + kPackageLine + "\tfound preinstall file\n" + kReaderLog);
    EXPECT_EQ(package.binInstalled + package.srcInstalled + package.docInstalled, 0);
    EXPECT_EQ(package.binCanRevert + package.srcCanRevert + package.docCanRevert, 0);
    EXPECT_EQ(package.binPresent, 0);
    // Neither the source archive nor its URL was removed, so this flag is found again and not
    // merely left over.
    EXPECT_EQ(package.srcPresent, 1);
    EXPECT_EQ(package.hasNotes, 0);
    EXPECT_EQ(package.hasPreinstall, 1);
    EXPECT_EQ(package.hasX86BinURL, 0);
    EXPECT_EQ(package.hasX86SrcURL, 1);
    EXPECT_EQ(package.hasX86DocURL, 0);
    // Texts and enumerations keep what no line overwrote.
    EXPECT_STREQ(package.authorName, "Someone");
    // The old URL text is still there although hasX86BinURL is now 0. The flag, not the text,
    // tells whether the latest description had the line.
    EXPECT_STREQ(package.x86BinURL, "ftp://host/pub/tool-bin.zip");
    EXPECT_EQ(package.packageType, 2);
}

TEST(PackageRecord, AMissingPackageDirectory)
{
    TestVolume volume;
    // The registry alone is not examined.
    volume.WriteFile(kRegistry + "/BIN/install", "");
    Package package("net", "web", "tool", "1.2");
    std::string log;
    // Init() never gets as far as setting infoFile here, so the status is the B_NO_INIT that the
    // constructor left it with.
    EXPECT_EQ(RunInit(package, &log), B_NO_INIT);
    EXPECT_EQ(log, kRegistryLine + "ERROR: Package::Init() cannot SetTo packageDirectory\n"
                                   "ERROR: Package::ReadInfo() cannot open file\n"
                                   "ERROR: Package::Init() error in ReadInfo()\n");
    EXPECT_EQ(package.binInstalled, 0);
    EXPECT_EQ(package.packageRestart, 0);
}

TEST(PackageRecord, APackageDirectoryThatDisappears)
{
    TestVolume volume;
    MakePackage(volume);
    volume.WriteFile(kPackage + "/notes", "n");
    volume.WriteFile(kRegistry + "/BIN/install", "");
    volume.WriteFile("/boot/vorn/distfiles/net/web/tool/tool-bin.zip", "zip");
    Package package("net", "web", "tool", "1.2");
    std::string log;
    // The first call must succeed, because the rest of the test depends on infoFile being open and
    // read to its end.
    ASSERT_EQ(RunInit(package, &log), B_OK);

    volume.Remove(kPackage);
    // The description file stays as the first call left it, read to its end.
    EXPECT_EQ(RunInit(package, &log), VORN_ERROR);
    // Unlike with a directory that was missing from the start, the reader does not say that it
    // cannot open the file. It still holds the open one, gets no further line from it, and so ends
    // without a parser version.
    EXPECT_EQ(log, kRegistryLine + "ERROR: Package::Init() cannot SetTo packageDirectory\n"
                                   "Package::ReadInfo() checking for PARSER_VERSION\n"
                                   "ERROR: Package::ReadInfo() found unknown versionMajor\n"
                                   "ERROR: Package::Init() error in ReadInfo()\n");
    // The registry marker and the archive are still on disk, yet their flags must be 0: a failed
    // Init() clears what the earlier one found and does not keep stale values.
    EXPECT_EQ(package.hasNotes + package.binInstalled + package.binPresent + package.hasX86BinURL,
              0);
    EXPECT_NE(package.packageDirectory->InitCheck(), B_OK);

    // With the directory back, the same object recovers. The binary flags return without the
    // marker or the archive being written again.
    MakePackage(volume);
    EXPECT_EQ(RunInit(package, &log), B_OK);
    EXPECT_EQ(package.binInstalled, 1);
    EXPECT_EQ(package.binPresent, 1);
}

TEST(PackageRecord, ADescriptionFileThatCannotBeRead)
{
    // Each of these must fail at once; the alarm ends the test if one blocks.
    alarm(20);
    struct Case
    {
        const char* what;
        std::function<void(const TestVolume&)> make;
        // The reason for the failure reaches the caller through this status only, since the log is
        // the same for all four cases.
        status_t status;
    } cases[] = {
        {"missing", [](const TestVolume&) {}, B_ENTRY_NOT_FOUND},
        {"directory", [](const TestVolume& volume) { volume.MakeDirectory(kPackage + "/info"); },
         B_IS_A_DIRECTORY},
        {"fifo",
         [](const TestVolume& volume) {
             // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
             // This is the case the alarm guards against.
             ASSERT_EQ(mkfifo(volume.Host(kPackage + "/info").c_str(), 0644), 0);
         },
         B_BAD_TYPE},
        {"dangling link",
         [](const TestVolume& volume) {
             volume.MakeLink(kPackage + "/info", volume.Host(kPackage + "/nowhere"));
         },
         B_ENTRY_NOT_FOUND},
    };
    for (const Case& c : cases) {
        TestVolume volume;
        // The manifest directory does exist, so finding it uninitialized later shows that Init()
        // skipped it and not that it was missing.
        volume.MakeDirectory(kPackage + "/manifest");
        c.make(volume);
        Package package("net", "web", "tool", "1.2");
        std::string log;
        EXPECT_EQ(RunInit(package, &log), c.status) << c.what;
        EXPECT_EQ(log, kRegistryLine + kPackageLine +
                           "ERROR: Package::Init() cannot SetTo infoFile\n"
                           "ERROR: Package::ReadInfo() cannot open file\n"
                           "ERROR: Package::Init() error in ReadInfo()\n")
            << c.what;
        // The manifest is only looked at with a readable description file.
        EXPECT_EQ(package.manifestDirectory->InitCheck(), B_NO_INIT) << c.what;
        // The range takes in the valid components 1 to 3 and one bad value on either side. All
        // five give the same message because ReadManifest() checks its directory before it looks
        // at the component.
        for (char component = 0; component <= 4; component++) {
            status_t status = B_OK;
            EXPECT_EQ(Capture([&] { status = package.ReadManifest(component); }),
                      "ERROR: Package::ReadManifest() cannot open directory\n");
            EXPECT_EQ(status, B_NO_INIT);
        }

        // The record stays usable once the file is there.
        volume.Remove(kPackage + "/info");
        // The old entry has to be removed first: writing to a FIFO or a directory of that name
        // would not leave a regular file behind.
        volume.WriteFile(kPackage + "/info", "PARSER_VERSION = 1.0\nAUTHOR_NAME = Back\n");
        EXPECT_EQ(RunInit(package, &log), B_OK) << c.what;
        EXPECT_STREQ(package.authorName, "Back");
        EXPECT_EQ(package.manifestDirectory->InitCheck(), B_OK);
    }
    // Cancels the pending alarm, which would otherwise go off during a later test and end the
    // whole process.
    alarm(0);
}

// A missing manifest costs an error line but not the status. Its line comes before the reader's,
// because Init() opens the manifest directory before it reads the description.
TEST(PackageRecord, AMissingManifestIsOnlyReported)
{
    TestVolume volume;
    volume.WriteFile(kPackage + "/info", "PARSER_VERSION = 1.0\n");
    Package package("net", "web", "tool", "1.2");
    std::string log;
    EXPECT_EQ(RunInit(package, &log), B_OK);
    EXPECT_EQ(log, kRegistryLine + kPackageLine +
                       "ERROR: Package::Init() cannot SetTo manifestDirectory\n" + kReaderLog);
}

TEST(PackageRecord, ComponentOperationsOnlyReport)
{
    struct Case
    {
        char component;
        bool manifest;
        // The text that each of the three calls is expected to print, with the statuses in the
        // same order below.
        std::string install, uninstall, manifestLog;
        status_t installStatus, uninstallStatus, manifestStatus;
    };
    const std::string noDir = "ERROR: Package::ReadManifest() cannot open directory\n";
    const std::string badInstall = "ERROR: Package::Install() called bith bad component\n";
    const std::string badUnInstall = "ERROR: Package::UnInstall() called bith bad component\n";
    const std::string badManifest = "ERROR: Package::ReadManifest() called bith bad component\n";
    std::vector<Case> cases;
    // The empty first entry lets the component values 1 to 3 serve directly as indexes.
    const char* names[] = {"", "PACKAGE_BINARY", "PACKAGE_SOURCE", "PACKAGE_DOCUMENTATION"};
    for (char component = 1; component <= 3; component++) {
        std::string name = names[int(component)];
        std::string manifestLine = "ERROR: Package::ReadManifest(" + name + ") not implemented\n";
        std::string installLine = "ERROR: Package::Install(" + name + ") not implemented\n";
        std::string uninstallLine = "ERROR: Package::UnInstall(" + name + ") not implemented\n";
        // Install() reads the manifest first, so its output starts with the line from
        // ReadManifest(). UnInstall() does not touch the manifest and prints only its own line.
        cases.push_back({component, true, manifestLine + installLine, uninstallLine, manifestLine,
                         B_OK, B_OK, B_OK});
        // Without the manifest directory, Install() still prints its own line but returns the
        // error that ReadManifest() gave it. UnInstall() is unaffected and returns B_OK.
        cases.push_back({component, false, noDir + installLine, uninstallLine, noDir,
                         B_ENTRY_NOT_FOUND, B_OK, B_ENTRY_NOT_FOUND});
    }
    // Install() rejects a bad component before it turns to the manifest, so its output is the same
    // with and without the directory. ReadManifest() checks the other way round: when the
    // directory is missing, that error hides the bad component.
    for (char component : {char(0), char(4), char(-1), 'B'}) {
        cases.push_back({component, true, badInstall, badUnInstall, badManifest, VORN_ERROR,
                         VORN_ERROR, VORN_ERROR});
        cases.push_back({component, false, badInstall, badUnInstall, noDir, VORN_ERROR, VORN_ERROR,
                         B_ENTRY_NOT_FOUND});
    }

    for (const Case& c : cases) {
        TestVolume volume;
        volume.WriteFile(kPackage + "/info", "PARSER_VERSION = 1.0\n");
        if (c.manifest)
            volume.MakeDirectory(kPackage + "/manifest");
        Package package("net", "web", "tool", "1.2");
        std::string log;
        // The status is left unchecked because Init() is only needed to open the manifest
        // directory. Without it, ReadManifest() would return B_NO_INIT instead of
        // B_ENTRY_NOT_FOUND.
        RunInit(package, &log);
        status_t status = 0;
        // Streaming a char would put a raw control character into the failure message, so the
        // value is widened to print as a number.
        int component = c.component;
        EXPECT_EQ(Capture([&] { status = package.Install(c.component); }), c.install)
            << component << " " << c.manifest;
        EXPECT_EQ(status, c.installStatus) << component << " " << c.manifest;
        EXPECT_EQ(Capture([&] { status = package.UnInstall(c.component); }), c.uninstall)
            << component << " " << c.manifest;
        EXPECT_EQ(status, c.uninstallStatus) << component << " " << c.manifest;
        EXPECT_EQ(Capture([&] { status = package.ReadManifest(c.component); }), c.manifestLog)
            << component << " " << c.manifest;
        EXPECT_EQ(status, c.manifestStatus) << component << " " << c.manifest;
    }
}

TEST(PackageRecord, FileOperationsOnlyReport)
{
    struct Case
    {
        const char* file;
        const char* operation;
        // The four operations share one signature, so a single loop can call each of them through
        // a pointer to member.
        status_t (Package::*call)();
    } cases[] = {
        {"preinstall", "ReadPreinstall", &Package::ReadPreinstall},
        {"postinstall", "ReadPostinstall", &Package::ReadPostinstall},
        {"incompatible", "ReadIncompatible", &Package::ReadIncompatible},
        {"prerequisites", "ReadPrerequisites", &Package::ReadPrerequisites},
    };
    for (const Case& c : cases) {
        TestVolume volume;
        MakePackage(volume);
        // Init() is not called: these operations open their file on their own, using the path that
        // the constructor built.
        Package package("net", "web", "tool", "1.2");
        const std::string reading =
            std::string("Package::") + c.operation + "(): reading " + c.file + " file\n";
        status_t status = 0;
        EXPECT_EQ(Capture([&] { status = (package.*c.call)(); }),
                  reading + "ERROR: Package::" + c.operation + "() cannot open file\n");
        EXPECT_EQ(status, B_ENTRY_NOT_FOUND) << c.file;

        // The file appears between two calls on the same object, and the second call must see it.
        // Only the message and the status change, from B_ENTRY_NOT_FOUND to B_OK, and the content
        // is not printed.
        volume.WriteFile(kPackage + "/" + c.file, "script");
        EXPECT_EQ(Capture([&] { status = (package.*c.call)(); }),
                  reading + "ERROR: Package::" + c.operation + "() not implemented\n");
        EXPECT_EQ(status, B_OK) << c.file;
    }
}
