// The scan on worker threads against the scan on one: the same log, byte for
// byte, and the same rows, on the demo volume, the hostile tree, trees that
// stop at a broken version first, in the middle and last, and a generated
// tree of 10,000 versions, each scanned again and again so that a fault of
// ordering shows; and on any number of threads, each row's line where the
// row was made among its entry's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <CLVContainerView.h>

#include "Fixture.h"
#include "PackageList.h"
#include "PackageListItem.h"
#include "TestVolume.h"
#include "TreeGenerator.h"
#include "Unprivileged.h"

using vorn::test::CaptureStdout;
using vorn::test::RunProgram;
using vorn::test::TestVolume;

namespace {

const std::string kRoot = "/boot/vorn/packages";

struct Outcome
{
    int status = 0;
    std::string log;
    std::vector<std::string> rows;
};

// Every field of a row that the scan sets.
std::string Describe(const PackageListItem* row)
{
    std::string text = std::to_string(row->OutlineLevel());
    text += row->IsSuperItem() ? " + " : " - ";
    for (const char* field :
         {row->name, row->category, row->subCategory, row->app, row->version, row->binaryState,
          row->sourceState, row->documentationState, row->licenseText})
        text += std::string(field) + "|";
    text += std::to_string(row->isPackage) + std::to_string(row->binCanRevert) +
            std::to_string(row->srcCanRevert) + std::to_string(row->docCanRevert);
    return text;
}

// One scan into a new list with the given number of threads; 0 leaves the
// number to the machine.
Outcome ScanWith(int threads)
{
    if (threads > 0)
        setenv("VORN_SCAN_THREADS", std::to_string(threads).c_str(), 1);
    else
        unsetenv("VORN_SCAN_THREADS");
    Outcome outcome;
    CLVContainerView* container = nullptr;
    PackageList* list;
    {
        CaptureStdout capture;
        list = new PackageList(BRect(0, 0, 605, 459), &container);
    }
    {
        // Permissions keep the scan out as they keep out a user, on every
        // thread it starts.
        Unprivileged asUser;
        CaptureStdout capture;
        outcome.status = list->Init();
        outcome.log = capture.Text();
    }
    unsetenv("VORN_SCAN_THREADS");
    for (int32 i = 0; i < list->FullListCountItems(); i++)
        outcome.rows.push_back(Describe(static_cast<PackageListItem*>(list->FullListItemAt(i))));
    CaptureStdout capture;
    delete container;
    return outcome;
}

// The sequential scan, then scans on 2, 3 and 16 threads and as many as the
// machine has, each `rounds` times: all equal to the first.
Outcome ExpectEveryScanAlike(int rounds)
{
    Outcome sequential = ScanWith(1);
    for (int round = 0; round < rounds; round++) {
        for (int threads : {2, 3, 16, 0}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", round " + std::to_string(round));
            Outcome parallel = ScanWith(threads);
            EXPECT_EQ(parallel.status, sequential.status);
            EXPECT_EQ(parallel.rows, sequential.rows);
            // The log is compared whole, but a difference is shown from
            // its first line that differs.
            if (parallel.log != sequential.log) {
                size_t at = 0;
                while (at < parallel.log.size() && at < sequential.log.size() &&
                       parallel.log[at] == sequential.log[at])
                    at++;
                at = sequential.log.rfind('\n', at);
                at = at == std::string::npos ? 0 : at + 1;
                ADD_FAILURE() << "the logs differ from byte " << at << ":\nsequential:\n"
                              << sequential.log.substr(at, 400) << "\nparallel:\n"
                              << parallel.log.substr(at, 400);
                return sequential;
            }
        }
    }
    return sequential;
}

// A generated tree moved onto the volume.
void Generate(const TestVolume& volume, const bench::TreeShape& shape)
{
    std::string generated = volume.Root() + "/generated";
    bench::GenerateTree(generated, shape);
    ASSERT_EQ(rename((generated + "/vorn").c_str(), volume.Host("/boot/vorn").c_str()), 0);
    bench::RemoveTree(generated);
}

// While it lives, temporary folders are made in memory where the machine has
// a memory file system: tens of thousands of files are written and removed
// there in a fraction of the time a disk shared with other work takes.
class TemporaryFilesInMemory
{
public:
    TemporaryFilesInMemory()
    {
        if (const char* old = getenv("TMPDIR"))
            previous = old;
        struct stat info;
        if (stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && access("/dev/shm", W_OK) == 0)
            setenv("TMPDIR", "/dev/shm", 1);
    }
    ~TemporaryFilesInMemory()
    {
        if (previous)
            setenv("TMPDIR", previous->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    TemporaryFilesInMemory(const TemporaryFilesInMemory&) = delete;
    TemporaryFilesInMemory& operator=(const TemporaryFilesInMemory&) = delete;

private:
    std::optional<std::string> previous;
};

} // namespace

TEST(ParallelScan, TheDemoVolumeScansAlike)
{
    TestVolume volume;
    ASSERT_TRUE(vorn::test::CheckedOutDemoVolume(volume));
    Outcome outcome = ExpectEveryScanAlike(5);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_GT(outcome.rows.size(), 5u);
}

TEST(ParallelScan, TheHostileTreeScansAlike)
{
    TestVolume volume;
    std::string output;
    ASSERT_EQ(RunProgram({VORN_SOURCE_DIR "/tools/hostile-tree", volume.Root()}, &output, 120), 0)
        << output;
    Outcome outcome = ExpectEveryScanAlike(5);
    EXPECT_NE(outcome.status, 0) << "the hostile tree holds versions that fail";
    EXPECT_NE(outcome.log.find("cannot read categoryDir"), std::string::npos);
}

// A broken version first, in the middle and last in the order of the scan:
// the rows before it stay, it has none and nothing after it is scanned or
// logged, whatever the threads.
TEST(ParallelScan, ABrokenVersionStopsEveryScanAtTheSamePlace)
{
    bench::TreeShape shape;
    shape.categories = 3;
    shape.subCategories = 3;
    shape.appsPerSubCategory = 2;
    shape.versionsPerApp = 4;
    struct Broken
    {
        const char* where;
        size_t (*index)(size_t versions);
    } cases[] = {
        {"first", [](size_t) { return size_t(0); }},
        {"middle", [](size_t versions) { return versions / 2; }},
        {"last", [](size_t versions) { return versions - 1; }},
    };
    for (const Broken& broken : cases) {
        SCOPED_TRACE(broken.where);
        TestVolume volume;
        Generate(volume, shape);
        Outcome whole = ScanWith(1);
        ASSERT_EQ(whole.status, 0);
        // The version rows in the order of the scan, with where each is.
        std::vector<size_t> versionRows;
        for (size_t i = 0; i < whole.rows.size(); i++)
            if (whole.rows[i].rfind("3 ", 0) == 0)
                versionRows.push_back(i);
        ASSERT_EQ(versionRows.size(), size_t(shape.Versions()));
        size_t row = versionRows[broken.index(versionRows.size())];
        std::string fields = whole.rows[row].substr(4);
        std::vector<std::string> names;
        for (size_t at = 0, i = 0; i < 5; i++) {
            size_t end = fields.find('|', at);
            names.push_back(fields.substr(at, end - at));
            at = end + 1;
        }
        volume.WriteFile(kRoot + "/" + names[1] + "/" + names[2] + "/" + names[3] + "/" + names[4] +
                             "/info",
                         "PARSER_VERSION = 9.9\n");

        Outcome stopped = ExpectEveryScanAlike(5);
        EXPECT_NE(stopped.status, 0);
        ASSERT_EQ(stopped.rows.size(), row);
        for (size_t i = 0; i < row; i++) {
            // An application row shows the display name of its last version
            // scanned, which may be the broken one in the whole tree.
            if (stopped.rows[i].rfind("2 ", 0) != 0) {
                EXPECT_EQ(stopped.rows[i], whole.rows[i]);
            }
        }
        const std::string end = "ERROR: PackageList::Init() cannot initialize package (" +
                                std::to_string(stopped.status) + ")\nDestroying Object: Package\n";
        ASSERT_GE(stopped.log.size(), end.size());
        EXPECT_EQ(stopped.log.substr(stopped.log.size() - end.size()), end);
    }
}

TEST(ParallelScan, TenThousandVersionsScanAlike)
{
    TemporaryFilesInMemory inMemory;
    TestVolume volume;
    Generate(volume, bench::ShapeFor(10000));
    Outcome outcome = ExpectEveryScanAlike(1);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_GE(outcome.rows.size(), 10000u);
    // The generated tree holds nothing made read-only: it goes at once,
    // without the volume's pass that makes every file writable first.
    EXPECT_TRUE(bench::RemoveTree(volume.Host("/boot/vorn")));
}

// Each row's line stands where its row was made: a folder's right after its
// entry line, a version's after its record's lines and before the record's
// end, and an entry without a row has none; alike with any number of
// threads.
TEST(ParallelScan, EachRowIsMadeWhereTheLogSaysSo)
{
    TestVolume volume;
    for (const char* version : {"a/s/x/1", "a/s/x/2", "a/t/y/1", "d/s/w/1"})
        volume.WriteFile(kRoot + "/" + version + "/info", "PARSER_VERSION = 1.0\n");
    volume.WriteFile(kRoot + "/a/s/x/plain", "a file where a version directory belongs\n");
    volume.WriteFile(kRoot + "/b", "a file where a category directory belongs\n");
    volume.WriteFile(kRoot + "/c/s/z/1/info", "PARSER_VERSION = 9.9\n");
    const struct
    {
        const char* line;
        bool row;
    } expected[] = {
        {"Category (a):", true},     {" SubCategory (s):", true}, {"  App (x):", true},
        {"   Version (1):", true},   {"   Version (2):", true},   {"   Version (plain):", false},
        {" SubCategory (t):", true}, {"  App (y):", true},        {"   Version (1):", true},
        {"Category (b):", true},     {"Category (c):", true},     {" SubCategory (s):", true},
        {"  App (z):", true},        {"   Version (1):", false},
    };
    const std::string row = "Creating Object: PackageListItem";
    for (int threads : {1, 2, 0}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        Outcome outcome = ScanWith(threads);
        EXPECT_NE(outcome.status, 0);
        // The log cut into entries, each its entry line and the lines after
        // it up to the next.
        std::vector<std::vector<std::string>> entries;
        std::istringstream in(outcome.log);
        for (std::string line; std::getline(in, line);) {
            bool entry = false;
            for (const char* title : {"Category (", " SubCategory (", "  App (", "   Version ("})
                entry = entry || line.rfind(title, 0) == 0;
            if (entry)
                entries.emplace_back();
            if (!entries.empty())
                entries.back().push_back(line);
        }
        ASSERT_EQ(entries.size(), std::size(expected));
        size_t rows = 0;
        for (size_t i = 0; i < entries.size(); i++) {
            const std::vector<std::string>& lines = entries[i];
            SCOPED_TRACE(expected[i].line);
            EXPECT_EQ(lines[0], expected[i].line);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), row), expected[i].row ? 1 : 0);
            if (!expected[i].row)
                continue;
            rows++;
            if (lines[0].rfind("   Version (", 0) != 0) {
                ASSERT_GE(lines.size(), 2u);
                EXPECT_EQ(lines[1], row);
            } else {
                ASSERT_GE(lines.size(), 3u);
                EXPECT_EQ(lines[lines.size() - 2], row);
                EXPECT_EQ(lines.back(), "Destroying Object: Package");
            }
        }
        EXPECT_EQ(outcome.rows.size(), rows);
    }
}
