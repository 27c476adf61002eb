// The scan of the package tree into the package list: the rows and their
// texts, every line the scan writes, the failure paths, hostile trees, the
// wipe, rescans and sorting, and a cost that grows with the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <Bitmap.h>
#include <CLVContainerView.h>
#include <Directory.h>

#include "PackageList.h"
#include "PackageListItem.h"
#include "TestVolume.h"
#include "Unprivileged.h"

using vorn::test::CaptureStdout;
using vorn::test::TestVolume;

namespace {

const std::string kRoot = "/boot/vorn/packages";

// Makes the text of a description file. The version line is there in any case; an empty argument
// leaves its line out, so Info() gives a file that is valid but says nothing about the package.
std::string Info(const char* displayName = "", const char* license = "", const char* binURL = "")
{
    std::string text = "PARSER_VERSION = 1.0\n";
    if (*displayName)
        text += std::string("PACKAGE_DISPLAY_NAME = ") + displayName + "\n";
    if (*license)
        text += std::string("PACKAGE_LICENSE = ") + license + "\n";
    if (*binURL)
        text += std::string("X86_BIN_URL = ") + binURL + "\n";
    return text;
}

// Makes a version folder as the scan expects it: an info file and a manifest folder. The path has
// four parts, category, sub-category, application and version.
void Version(const TestVolume& volume, const std::string& path, const std::string& info = Info())
{
    volume.WriteFile(kRoot + "/" + path + "/info", info);
    volume.MakeDirectory(kRoot + "/" + path + "/manifest");
}

// The status the platform gives for a directory that cannot be listed.
std::string StatusOf(const std::string& path)
{
    // Asks BDirectory itself, so the expected messages follow whatever number the platform gives
    // and the tests need not name one.
    BDirectory directory;
    return std::to_string(int(directory.SetTo(path.c_str())));
}

// The scan's own lines: everything but the package records' and the rows'
// object lines.
std::string ScanLines(const std::string& log)
{
    std::istringstream in(log);
    std::string line, out;
    while (std::getline(in, line)) {
        // The leading spaces belong to the text: none for a category, one for a sub-category, two
        // for an application and three for a version. Messages of the package records begin
        // differently and fall away.
        bool own = line.rfind("PackageList::", 0) == 0 ||
                   line.rfind("ERROR: PackageList", 0) == 0 || line.rfind("Category (", 0) == 0 ||
                   line.rfind(" SubCategory (", 0) == 0 || line.rfind("  App (", 0) == 0 ||
                   line.rfind("   Version (", 0) == 0;
        if (own)
            out += line + "\n";
    }
    return out;
}

int Count(const std::string& log, const std::string& line)
{
    int count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        count++;
    return count;
}

// Puts a row into one line: level, name and, for a version, the three states, the licence and
// three digits for what can be reverted. "3 1.0 |installed|||Open Source|100" is a version on
// level 3 whose binary is installed and can be reverted, with nothing known of source and
// documentation.
std::string Describe(const PackageListItem* row)
{
    std::string text = std::to_string(row->OutlineLevel()) + " " + row->name;
    if (row->isPackage) {
        text += " |" + std::string(row->binaryState) + "|" + row->sourceState + "|" +
                row->documentationState + "|" + row->licenseText + "|";
        text += std::to_string(row->binCanRevert) + std::to_string(row->srcCanRevert) +
                std::to_string(row->docCanRevert);
    }
    return text;
}

class PackageListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keeps the line that the list writes when it is created out of the test's output.
        CaptureStdout capture;
        // The constructor also makes the container and stores it through the second argument. Both
        // are needed later: the list to scan, the container to delete.
        list = new PackageList(BRect(0, 0, 605, 459), &container);
        uint32 flags[] = {0x10A, 0x24E, 0x00B, 0x001, 0x001, 0x001, 0x001};
        const char* labels[] = {nullptr,  nullptr,         "Name",   "Binary",
                                "Source", "Documentation", "License"};
        float widths[] = {20, 20, 160, 100, 100, 100, 100};
        // The three arrays are read side by side and must keep the same length. The tests use the
        // resulting places by number: 1 is the icon, 2 the name and 3 the binary state.
        for (int i = 0; i < 7; i++)
            list->AddColumn(new CLVColumn(labels[i], widths[i], flags[i], 20));
    }
    void TearDown() override
    {
        CaptureStdout capture;
        // Deleting the container destroys the list and its rows as well, so the list must not be
        // deleted here. A test that has done this itself sets the pointer to null.
        delete container;
    }

    // Runs Init and keeps its output in log, replacing that of an earlier scan. Rows from before
    // stay, so a test that wants a fresh list has to wipe it first.
    int Scan()
    {
        CaptureStdout capture;
        int result = list->Init();
        log = capture.Text();
        return result;
    }

    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        // Goes through the full list, since the rows start collapsed and the visible list would
        // show the categories alone.
        for (int32 i = 0; i < list->FullListCountItems(); i++)
            rows.push_back(Describe(static_cast<PackageListItem*>(list->FullListItemAt(i))));
        return rows;
    }

    TestVolume volume;
    CLVContainerView* container = nullptr;
    PackageList* list = nullptr;
    std::string log;
};

TEST_F(PackageListTest, ConstructorIconsAndColumns)
{
    CaptureStdout capture;
    CLVContainerView* box = nullptr;
    PackageList* other = new PackageList(BRect(0, 25, 606, 484), &box);
    EXPECT_EQ(capture.Text(), "Creating Object: PackageList\n");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->List(), other);
    EXPECT_STREQ(other->Name(), "Package List");
    // The width is right minus left, 606 - 0, as in every BRect.
    EXPECT_EQ(other->Frame().Width(), 606);
    for (BBitmap* icon : {other->folderIcon, other->paperIcon}) {
        ASSERT_TRUE(icon->IsValid());
        // Edges from 0 to 15 are 16 pixels each way. With one byte for a pixel in B_CMAP8, that
        // makes the 256 bytes used below.
        EXPECT_EQ(icon->Bounds(), BRect(0, 0, 15, 15));
        EXPECT_EQ(icon->ColorSpace(), B_CMAP8);
        const uint8* bits = static_cast<const uint8*>(icon->Bits());
        EXPECT_EQ(bits[0], 255) << "the corner is transparent";
        // 255 is the transparent index, so this counts the drawn pixels. An icon left blank would
        // have none.
        EXPECT_GT(std::count_if(bits, bits + 256, [](uint8 b) { return b != 255; }), 60);
    }
    EXPECT_NE(memcmp(other->folderIcon->Bits(), other->paperIcon->Bits(), 256), 0);
    delete box;
    // The text still begins with the creation line checked above, as the capture keeps everything
    // since it was made. No rows are named between wiping and finished because the list is empty.
    EXPECT_EQ(capture.Text(), "Creating Object: PackageList\n"
                              "Destroying Object: PackageList\nwiping packageList\nfinished\n");
}

TEST_F(PackageListTest, EmptyAndMissingRoots)
{
    // Nothing has made the root yet, so Init has to return the status that opening the folder
    // gives. The check that this status is not 0 comes a little further down.
    EXPECT_EQ(Scan(), int(StatusOf(kRoot) == "0" ? 0 : std::stoi(StatusOf(kRoot))));
    EXPECT_EQ(ScanLines(log), "PackageList::Init(): searching for packages in /boot/vorn/packages\n"
                              "ERROR: PackageList::Init() cannot read packagesDir (" +
                                  StatusOf(kRoot) + ")\n");
    EXPECT_NE(StatusOf(kRoot), "0");
    EXPECT_EQ(list->FullListCountItems(), 0);

    volume.MakeDirectory(kRoot);
    // A root that is there but empty is no error: the opening line is all that is written, and the
    // result is 0.
    EXPECT_EQ(Scan(), 0);
    EXPECT_EQ(log, "PackageList::Init(): searching for packages in /boot/vorn/packages\n");
    EXPECT_EQ(list->FullListCountItems(), 0);
}

TEST_F(PackageListTest, RowsTextsAndLines)
{
    // One of each: states from the record, licence texts, CVS and look-alikes.
    Version(volume, "net/web/browser/1.0", Info("Web Browser", "OPEN", "ftp://h/b-1.0.zip"));
    // The downloaded file alone would make the state "present". The install file in the registry
    // counts for more and makes it "installed", and revert.zip beside it sets the first of the
    // three digits.
    volume.WriteFile("/boot/vorn/distfiles/net/web/browser/b-1.0.zip", "zip");
    volume.WriteFile("/boot/vorn/registry/net/web/browser/1.0/BIN/install", "");
    volume.WriteFile("/boot/vorn/registry/net/web/browser/1.0/BIN/revert.zip", "");
    // CVS folders are placed at all four levels and must be passed over with whatever is in them.
    // The folder cvs in small letters is an ordinary sub-category.
    volume.MakeDirectory(kRoot + "/net/web/browser/CVS");
    volume.MakeDirectory(kRoot + "/net/web/CVS");
    volume.MakeDirectory(kRoot + "/net/CVS/web/x/1.0");
    volume.MakeDirectory(kRoot + "/CVS/a/b/c");
    volume.MakeDirectory(kRoot + "/.dot/cvs/empty");
    // This one has a binary address but no downloaded file, so it is "available". Without a
    // licence line the text is -unknown-.
    Version(volume, "games/board/chess/2.0b1", Info("", "", "ftp://h/chess.zip"));

    ASSERT_EQ(Scan(), 0);
    std::vector<std::string> expected;
    std::string lines = "PackageList::Init(): searching for packages in /boot/vorn/packages\n";
    // Builds the expected lines and rows together, in the order of the scan. The dot comes before
    // the letters in byte order, and a name that begins with one is not hidden.
    for (std::string category : {".dot", "games", "net"}) {
        lines += "Category (" + category + "):\n";
        if (category == "net") {
            lines += " SubCategory (web):\n  App (browser):\n   Version (1.0):\n";
            expected.insert(expected.end(), {"0 net", "1 web", "2 Web Browser",
                                             "3 1.0 |installed|||Open Source|100"});
        } else if (category == "games") {
            lines += " SubCategory (board):\n  App (chess):\n   Version (2.0b1):\n";
            // No display name: the application row's name is emptied.
            expected.insert(expected.end(),
                            {"0 games", "1 board", "2 ", "3 2.0b1 |available|||-unknown-|000"});
        } else {
            lines += " SubCategory (cvs):\n  App (empty):\n";
            expected.insert(expected.end(), {"0 .dot", "1 cvs", "2 empty"});
        }
    }
    EXPECT_EQ(ScanLines(log), lines);
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(Count(log, "Creating Object: PackageListItem\n"), int(expected.size()));
    // A record is made for each of the two versions, and both are gone again when the scan ends.
    // The rows keep what they need.
    EXPECT_EQ(Count(log, "Creating Object: Package\n"), 2);
    EXPECT_EQ(Count(log, "Destroying Object: Package\n"), 2);

    // Only the categories show; every row is collapsed; the icons.
    EXPECT_EQ(list->CountItems(), 3);
    for (int32 i = 0; i < list->FullListCountItems(); i++) {
        auto* row = static_cast<PackageListItem*>(list->FullListItemAt(i));
        EXPECT_FALSE(row->IsExpanded());
        // The level decides, not the children: the row "empty" has none and still counts as a
        // super item.
        EXPECT_EQ(row->IsSuperItem(), row->OutlineLevel() < 3);
        EXPECT_EQ(row->GetColumnContentBitmap(1),
                  row->isPackage ? list->paperIcon : list->folderIcon);
        EXPECT_STREQ(row->GetColumnContentText(2), row->name);
    }
    // Finds the place of the row by its text in the expected list, which is the same place in the
    // full list because the two were compared above.
    auto* version = static_cast<PackageListItem*>(list->FullListItemAt(
        int32(std::find(expected.begin(), expected.end(), "3 1.0 |installed|||Open Source|100") -
              expected.begin())));
    EXPECT_STREQ(version->category, "net");
    EXPECT_STREQ(version->subCategory, "web");
    EXPECT_STREQ(version->app, "browser");
    EXPECT_STREQ(version->version, "1.0");
    auto* app = static_cast<PackageListItem*>(list->Superitem(version));
    // The row's name was replaced by the display name "Web Browser", while app keeps the folder's
    // name.
    EXPECT_STREQ(app->app, "browser");
    EXPECT_STREQ(app->version, "");
}

TEST_F(PackageListTest, PresentAvailableAndTheLastDisplayName)
{
    Version(volume, "a/b/tool/1.0", Info("Tool One", "SHARE", "ftp://h/t1.zip"));
    Version(volume, "a/b/tool/2.0", Info("Tool Two", "MIXED", "ftp://h/t2.zip"));
    // The file name is the last part of the address in the second description, t2.zip. The first
    // version has no such file and stays "available".
    volume.WriteFile("/boot/vorn/distfiles/a/b/tool/t2.zip", "zip");
    ASSERT_EQ(Scan(), 0);
    // 2.0 is scanned last, so the application row shows its display name.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"0 a", "1 b", "2 Tool Two",
                                                "3 1.0 |available|||Shareware|000",
                                                "3 2.0 |present|||Mixed|000"}));
}

// A tree made in shuffled order is scanned in ascending byte order of the
// names at every level: capitals first, names with bytes above 127 last,
// "1.10" between "1.0" and "1.2".
TEST_F(PackageListTest, TheScanFollowsTheByteOrderOfTheNames)
{
    const char* const paths[] = {
        "beta/s/tool/1.2", "\xc3\xa9t\xc3\xa9/s/x/1", "Beta/s/x/1",       "alpha/s/tool/1.0",
        "alpha/s/Tool/1",  "beta/s/tool/1.0",         "beta/s/tool/1.10", "Zeta/S/x/1",
        "Zeta/s/x/1",      "alpha/s/tool/2",
    };
    std::vector<std::string> shuffled(std::begin(paths), std::end(paths));
    // The seed is fixed, so a failure can be repeated. The shuffle keeps the folders from being
    // made in the order the test expects, which a plain directory listing might then give by
    // chance.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    // The display name is made from the version, as in "Name 1.10", so the application row tells
    // which of its versions was scanned last.
    for (const std::string& path : shuffled)
        Version(volume, path, Info(("Name " + path.substr(path.rfind('/') + 1)).c_str()));

    ASSERT_EQ(Scan(), 0);
    // The application in beta is called "Name 1.2": at the third character 1 comes before 2, so
    // 1.10 is scanned before 1.2, and the last one sets the name. Tool and tool in alpha are two
    // applications, as are S and s two sub-categories in Zeta.
    const std::vector<std::string> rows = {
        "0 Beta",
        "1 s",
        "2 Name 1",
        "3 1 ||||-unknown-|000",
        "0 Zeta",
        "1 S",
        "2 Name 1",
        "3 1 ||||-unknown-|000",
        "1 s",
        "2 Name 1",
        "3 1 ||||-unknown-|000",
        "0 alpha",
        "1 s",
        "2 Name 1",
        "3 1 ||||-unknown-|000",
        "2 Name 2",
        "3 1.0 ||||-unknown-|000",
        "3 2 ||||-unknown-|000",
        "0 beta",
        "1 s",
        "2 Name 1.2",
        "3 1.0 ||||-unknown-|000",
        "3 1.10 ||||-unknown-|000",
        "3 1.2 ||||-unknown-|000",
        "0 \xc3\xa9t\xc3\xa9",
        "1 s",
        "2 Name 1",
        "3 1 ||||-unknown-|000",
    };
    EXPECT_EQ(Rows(), rows);
    const std::string lines =
        "PackageList::Init(): searching for packages in /boot/vorn/packages\n"
        "Category (Beta):\n SubCategory (s):\n  App (x):\n   Version (1):\n"
        "Category (Zeta):\n SubCategory (S):\n  App (x):\n   Version (1):\n"
        " SubCategory (s):\n  App (x):\n   Version (1):\n"
        "Category (alpha):\n SubCategory (s):\n  App (Tool):\n   Version (1):\n"
        "  App (tool):\n   Version (1.0):\n   Version (2):\n"
        "Category (beta):\n SubCategory (s):\n  App (tool):\n"
        "   Version (1.0):\n   Version (1.10):\n   Version (1.2):\n"
        "Category (\xc3\xa9t\xc3\xa9):\n SubCategory (s):\n  App (x):\n"
        "   Version (1):\n";
    EXPECT_EQ(ScanLines(log), lines);
}

TEST_F(PackageListTest, BrokenVersionStopsTheScan)
{
    // Three applications; the middle one's description file has a version
    // the reader does not know.
    for (const char* app : {"one", "two", "three"})
        Version(volume, std::string("c/s/") + app + "/1.0");
    // Replaces the valid description that the loop has just written.
    volume.WriteFile(kRoot + "/c/s/two/1.0/info", "PARSER_VERSION = 9.9\n");
    int result = Scan();
    EXPECT_NE(result, 0);
    // The applications are scanned as one, three, two.
    std::vector<std::string> expected = {"0 c", "1 s"};
    std::string lines = "PackageList::Init(): searching for packages in /boot/vorn/packages\n"
                        "Category (c):\n SubCategory (s):\n";
    // In byte order three comes before two, as h comes before w. The broken one is therefore last,
    // and the two others are complete when the scan stops.
    for (std::string app : {"one", "three", "two"}) {
        lines += "  App (" + app + "):\n   Version (1.0):\n";
        expected.push_back("2 " + app);
        // The version line is written before the record is read, so it appears for the broken one
        // too. Its row does not, and the application row still has its folder's name, since no
        // record came to replace it.
        if (app == "two") {
            lines += "ERROR: PackageList::Init() cannot initialize package (" +
                     std::to_string(result) + ")\n";
            break;
        }
        expected.push_back("3 1.0 ||||-unknown-|000");
        // The version row was just added, so the application row is the last but one. Its name is
        // empty because the description gives no display name.
        expected[expected.size() - 2] = "2 ";
    }
    EXPECT_EQ(ScanLines(log), lines);
    EXPECT_EQ(Rows(), expected);
}

TEST_F(PackageListTest, HostileTreeNeitherHangsNorHidesWhatFailed)
{
    volume.MakeDirectory(kRoot);
    volume.WriteFile(kRoot + "/afile", "not a directory");
    // Opening a pipe for reading can wait until somebody writes to it, so a scan that opened this
    // entry like a file could stand still here.
    ASSERT_EQ(mkfifo(volume.Host(kRoot + "/bfifo").c_str(), 0644), 0);
    // The link points to itself and cannot be resolved to anything.
    volume.MakeLink(kRoot + "/cloop", "cloop");
    // 255 bytes is the longest name that common file systems accept, so this tries the largest
    // name a folder can bring.
    std::string longName(255, 'L');
    std::string newline = "line\nbreak";
    Version(volume, "d/" + longName + "/" + newline + "/1.0");
    volume.WriteFile(kRoot + "/d/" + longName + "/" + newline + "/notes-file-as-version", "x");
    volume.MakeDirectory(kRoot + "/e/CVS");
    volume.MakeDirectory(kRoot + "/e/s/CVS");
    volume.MakeDirectory(kRoot + "/e/s/a/CVS");

    int result = Scan();
    // Entries that cannot be read as folders are reported and passed over; they do not make the
    // scan fail.
    EXPECT_EQ(result, 0) << log;
    // Rows of the first three categories stay, without children, and say why.
    for (const char* name : {"afile", "bfifo", "cloop"}) {
        std::string path = kRoot + "/" + name;
        // Looked for in the filtered lines, because a row is created between the category's line
        // and the error, and its message would come between the two in the full log.
        EXPECT_NE(ScanLines(log).find(std::string("Category (") + name +
                                      "):\nERROR: PackageList::Init() cannot read categoryDir (" +
                                      StatusOf(path) + ")\n"),
                  std::string::npos)
            << name << "\n"
            << log;
    }
    // Looked for in the full log on purpose: the error follows at once, so neither a row nor a
    // record was made for this entry.
    EXPECT_NE(
        log.find("   Version (notes-file-as-version):\nERROR: PackageList::Init() cannot "
                 "read versionDir (" +
                 StatusOf(kRoot + "/d/" + longName + "/" + newline + "/notes-file-as-version") +
                 ")\n"),
        std::string::npos);
    std::vector<std::string> rows = Rows();
    for (const char* name :
         {"0 afile", "0 bfifo", "0 cloop", "0 d", "0 e", "1 s", "2 a", "3 1.0 ||||-unknown-|000"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), name), rows.end()) << name;
    EXPECT_NE(std::find(rows.begin(), rows.end(), "1 " + longName), rows.end());
    EXPECT_EQ(log.find("CVS"), std::string::npos) << "CVS entries are skipped without a word";

    // Removes and deletes all rows from the last to the first, so children go before the rows
    // above them. It is needed between scans because Init adds to what is there.
    auto wipe = [&] {
        CaptureStdout capture;
        while (CLVListItem* last = list->FullListLastItem()) {
            list->RemoveItem(last);
            delete last;
        }
    };
    // A link back up the tree: the walk goes in (four levels at most) and
    // stops at the first directory there that is no package version.
    volume.MakeLink(kRoot + "/d/up", "..");
    wipe();
    result = Scan();
    EXPECT_NE(result, 0);
    EXPECT_NE(log.find("ERROR: PackageList::Init() cannot initialize package (" +
                       std::to_string(result) + ")\n"),
              std::string::npos);
    // The scan stops at its first broken version, so the link has to go or the folder f, which
    // comes later, would not be reached.
    volume.Remove(kRoot + "/d/up");

    // An info file that is a directory: the record fails and the scan says so.
    volume.MakeDirectory(kRoot + "/f/s/a/1.0/info");
    wipe();
    result = Scan();
    EXPECT_NE(result, 0);
    EXPECT_NE(log.find("ERROR: PackageList::Init() cannot initialize package (" +
                       std::to_string(result) + ")\n"),
              std::string::npos);
}

// A category that is a link to the host's root lists none of the host's
// folders: like every link out of the volume, it leads nowhere.
TEST_F(PackageListTest, ACategoryLinkedOutOfTheVolumeListsNothing)
{
    Version(volume, "c/s/a/1.0");
    volume.MakeLink(kRoot + "/host", "/");
    EXPECT_EQ(Scan(), 0) << log;
    // The host's root can be listed well enough, so this error shows that the link was refused and
    // not followed.
    EXPECT_NE(ScanLines(log).find(
                  "Category (host):\nERROR: PackageList::Init() cannot read categoryDir ("),
              std::string::npos)
        << log;
    std::vector<std::string> rows = Rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "0 host"), rows.end());
    // Rows that begin with "1 " are sub-categories. Folders of the host would appear as further
    // ones under "host".
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const std::string& row) { return row.rfind("1 ", 0) == 0; }),
              1)
        << "only c's sub-category";
}

TEST_F(PackageListTest, UnreadableDirectoryIsReported)
{
    volume.MakeDirectory(kRoot + "/locked/s");
    // Mode 0 takes away all rights to the folder, for its owner as well.
    chmod(volume.Host(kRoot + "/locked").c_str(), 0);
    int result;
    {
        // Root may list a folder whatever its mode, so the scan runs without those rights. The
        // block ends before the mode is set back.
        Unprivileged asUser;
        result = Scan();
    }
    // Gives the rights back, so that the folder can be listed and removed when the volume is
    // cleared away.
    chmod(volume.Host(kRoot + "/locked").c_str(), 0755);
    EXPECT_EQ(result, 0);
    // The category's row comes first, then the refusal.
    EXPECT_NE(log.find("Category (locked):\nCreating Object: PackageListItem\n"
                       "ERROR: PackageList::Init() cannot read categoryDir (" +
                       std::to_string(int(B_PERMISSION_DENIED)) + ")\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(Rows(), std::vector<std::string>{"0 locked"});
}

TEST_F(PackageListTest, WipeRescanAndSort)
{
    Version(volume, "c/s/a/1.0");
    Version(volume, "c/s/a/1.0.1a2");
    Version(volume, "c/s/a/2.0");
    ASSERT_EQ(Scan(), 0);
    // Three versions and one row each for category, sub-category and application.
    EXPECT_EQ(list->FullListCountItems(), 6);
    // Init does not wipe: a second copy follows.
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(list->FullListCountItems(), 12);

    // Opens the category, so the later check that it is collapsed after the rescan has something
    // to show.
    list->Expand(list->FullListItemAt(0));
    list->ClickSortColumn(3); // Binary: sorts by version all the same
    {
        CaptureStdout capture;
        while (CLVListItem* last = list->FullListLastItem()) {
            // ASSERT, because a row that could not be removed would remain the last one, and the
            // loop would go on with a row it has deleted.
            ASSERT_TRUE(list->RemoveItem(last));
            delete last;
        }
    }
    ASSERT_EQ(Scan(), 0);
    // The second text is the first with a tab behind its newline. Equal counts mean that each
    // comparison is followed by an indented line of its own.
    EXPECT_EQ(Count(log, "running PackageListItem::CompareItems()\n"),
              Count(log, "running PackageListItem::CompareItems()\n\t"));
    EXPECT_GT(Count(log, "running PackageListItem::CompareItems()\n"), 0)
        << "the rescan is sorted with the chosen column";
    // The first click sorts downwards, so 2.0 leads and 1.0 ends the list. 1.0.1a2 lies between
    // them, as a later version than 1.0.
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"0 c", "1 s", "2 ", "3 2.0 ||||-unknown-|000",
                                        "3 1.0.1a2 ||||-unknown-|000", "3 1.0 ||||-unknown-|000"}));
    EXPECT_FALSE(list->FullListItemAt(0)->IsExpanded()) << "a rescan is collapsed again";
    EXPECT_EQ(list->CountItems(), 1);

    // The other direction, and by another column: the same order reversed.
    list->ClickSortColumn(3);
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"0 c", "1 s", "2 ", "3 1.0 ||||-unknown-|000",
                                        "3 1.0.1a2 ||||-unknown-|000", "3 2.0 ||||-unknown-|000"}));

    // The wipe of the destructor: last row first, each one deleted.
    CaptureStdout capture;
    delete container;
    // Keeps TearDown from deleting the container a second time; deleting null does nothing.
    container = nullptr;
    std::string expected = "Destroying Object: PackageList\nwiping packageList\n";
    // The rows of the last check from bottom to top. The empty name is the application row, which
    // has no display name.
    for (const char* name : {"2.0", "1.0.1a2", "1.0", "", "s", "c"})
        expected += std::string("removing \"") + name +
                    "\"\n\tremoved\nDestroying Object: PackageListItem\n";
    expected += "finished\n";
    EXPECT_EQ(capture.Text(), expected);
}

// A generated tree: the list's work grows with the rows, not faster.
TEST_F(PackageListTest, ScanCostIsLinear)
{
    int64 visits[2];
    int32 rows[2];
    for (int run = 0; run < 2; run++) {
        // The second tree has twice the applications, so work that grew with the square of the
        // rows would rise far more than the rows do.
        int32 apps = run == 0 ? 20 : 40;
        for (int32 a = 0; a < apps; a++)
            for (int32 v = 0; v < 5; v++)
                Version(volume, "run" + std::to_string(run) + "/sub/app" + std::to_string(a) +
                                    "/1." + std::to_string(v));
        {
            CaptureStdout capture;
            while (CLVListItem* last = list->FullListLastItem()) {
                list->RemoveItem(last);
                delete last;
            }
        }
        // Reset after the wipe, so the visits made while removing the old rows are not counted for
        // the scan.
        list->ResetCounters();
        ASSERT_EQ(Scan(), 0);
        visits[run] = list->Counters().rowsVisited;
        rows[run] = list->FullListCountItems();
    }
    // The second tree holds the first one's 20 applications too.
    EXPECT_EQ(rows[0], 2 + 20 * 6);
    // The 122 rows of the first tree and 2 + 40 * 6 = 242 of the second, 364 together.
    EXPECT_EQ(rows[1], 2 + 20 * 6 + 2 + 40 * 6);
    // Three visits for each row are allowed, 366 here and 1092 in the second run. Walking through
    // the list so far for each new row would take about 364 * 364 / 2 = 66248 visits in the second
    // run and fail clearly.
    EXPECT_LE(visits[0], 3 * rows[0]);
    EXPECT_LE(visits[1], 3 * rows[1]);
}

} // namespace
