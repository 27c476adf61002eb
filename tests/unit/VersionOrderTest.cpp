// The order of package versions: PackageListItem::CompareItems, its log
// lines, that the sort column makes no difference, and that a sort by the
// rows' keys is the same sort.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>

#include <CLVColumn.h>
#include <CLVContainerView.h>
#include <ColumnListView.h>

#include "PackageListItem.h"
#include "TestVolume.h"

using vorn::test::CaptureStdout;

namespace {

PackageListItem* VersionRow(const char* version)
{
    return new PackageListItem(3, false, false, nullptr, version, "c", "s", "a", version, "", "",
                               "", "", 1, 0, 0, 0);
}

int Compare(const char* a, const char* b, int32 key = 2)
{
    CaptureStdout capture;
    PackageListItem* first = VersionRow(a);
    PackageListItem* second = VersionRow(b);
    int result = PackageListItem::CompareItems(first, second, key);
    delete first;
    delete second;
    return result;
}

} // namespace

TEST(VersionOrder, Table)
{
    // 1: a sorts after b (b is newer); -1: a is newer; 0: equal.
    struct
    {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"1.0", "1.0", 0},
        {"2.0", "10.0", -1},               // 2 against 1 in the first place
        {"1.0.1r1", "1.0.1b2", -1},        // r (6) above b (3)
        {"1.0.1a2", "1.0.1", -1},          // a missing letter is lowest: 1.0.1 is the newer
        {"1.2", "1.2.0", 1},               // a missing place is lower than 0
        {"1.10", "1.1.0", 0},              // one digit per place: 1.10 reads 1, 1, 0
        {"2.0b1", "2.0.1", 0},             // the b is no digit: 1 takes the third place
        {"1.0.0.3", "1.0.0", -1},          // the 3 falls on the letter place: code 10
        {"1.0.0d1", "1.0.0a1", 1},         // d (1) below a (2)
        {"1.0.0g1", "1.0.0m1", 1},         // g (4) below m (5)
        {"1.0.0x1", "1.0.0r9", -1},        // any other letter is 10
        {"1.0.0a1", "1.0.0a2", 1},         // the fifth place
        {"", "", 0},                       // all places missing
        {"...", "", 0},                    // points only
        {"", "0", 1},                      // anything that sets a place is above none
        {"1.2.3.4.5.6", "1.2.3.4.5.7", 0}, // the 6 and 7 come after all five places
        {"v1.2", "1.2", 0},                // a leading letter leaves the first place open
        {"3", "2.9.9", -1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Compare(c.a, c.b), c.result) << "'" << c.a << "' against '" << c.b << "'";
        EXPECT_EQ(Compare(c.b, c.a), -c.result) << "'" << c.b << "' against '" << c.a << "'";
        // The sort key is not looked at.
        EXPECT_EQ(Compare(c.a, c.b, 3), c.result);
        EXPECT_EQ(Compare(c.a, c.b, 6), c.result);
    }
}

TEST(VersionOrder, WritesItsLines)
{
    PackageListItem* first = nullptr;
    PackageListItem* second = nullptr;
    {
        CaptureStdout capture;
        first = VersionRow("1.0.1a2");
        second = VersionRow("2.0");
    }
    CaptureStdout capture;
    EXPECT_EQ(PackageListItem::CompareItems(first, second, 2), 1);
    EXPECT_EQ(capture.Text(), "running PackageListItem::CompareItems()\n\t1.0.1a2\n\t2.0\n");
    delete first;
    delete second;
}

// The comparisons' lines gathered by a comparison log are the lines
// written one by one, over more than one of its blocks, and a log made
// inside another one changes nothing.
TEST(VersionOrder, GatheredLinesAreTheLinesWritten)
{
    std::string longVersion(200, '7');
    std::string otherVersion = "1." + std::string(150, '2');
    PackageListItem* first = nullptr;
    PackageListItem* second = nullptr;
    {
        CaptureStdout capture;
        first = VersionRow(longVersion.c_str());
        second = VersionRow(otherVersion.c_str());
    }
    // About 400 bytes a line: 4,000 lines fill more than a megabyte.
    constexpr int kLines = 4000;
    auto compareAll = [&] {
        for (int i = 0; i < kLines; i++) {
            if (i % 2)
                PackageListItem::CompareItems(first, second, 2);
            else
                PackageListItem::CompareItems(second, nullptr, 2);
        }
    };
    std::string single;
    {
        CaptureStdout capture;
        compareAll();
        single = capture.Text();
    }
    ASSERT_GT(single.size(), size_t(1) << 20);
    std::string gathered;
    {
        CaptureStdout capture;
        fputs("before\n", stdout);
        {
            PackageListItem::ComparisonLog log;
            compareAll();
            {
                PackageListItem::ComparisonLog inner;
                PackageListItem::CompareItems(first, second, 2);
            }
            compareAll();
        }
        fputs("after\n", stdout);
        gathered = capture.Text();
    }
    std::string line =
        "running PackageListItem::CompareItems()\n\t" + longVersion + "\n\t" + otherVersion + "\n";
    EXPECT_TRUE(gathered == "before\n" + single + line + single + "after\n")
        << "gathered " << gathered.size() << " bytes, written one by one " << single.size();
    delete first;
    delete second;
}

// While a comparison log gathers, stdout stays locked: another thread's
// line waits and comes after the comparisons', never among them.
TEST(VersionOrder, OtherThreadsLogAfterTheGatheredLines)
{
    PackageListItem* row = nullptr;
    {
        CaptureStdout capture;
        row = VersionRow("2.0");
    }
    CaptureStdout capture;
    std::atomic<int> lockedOut{-1};
    std::thread other;
    {
        PackageListItem::ComparisonLog log;
        PackageListItem::CompareItems(row, nullptr, 2);
        other = std::thread([&] {
            int busy = ftrylockfile(stdout);
            if (busy == 0)
                funlockfile(stdout);
            lockedOut = busy != 0;
            fputs("other thread\n", stdout);
        });
        while (lockedOut < 0)
            std::this_thread::yield();
        PackageListItem::CompareItems(nullptr, row, 2);
    }
    other.join();
    EXPECT_EQ(lockedOut, 1);
    EXPECT_EQ(capture.Text(), "running PackageListItem::CompareItems()\n\t2.0\n\t\n"
                              "running PackageListItem::CompareItems()\n\t\n\t2.0\n"
                              "other thread\n");
    delete row;
}

TEST(PackageListItem, FieldsCellsAndLog)
{
    std::string log;
    PackageListItem* row;
    {
        CaptureStdout capture;
        std::string longName(300, 'n');
        row = new PackageListItem(3, false, false, nullptr, longName.c_str(), "cat", "sub", "app",
                                  "1.0", "installed", "present", "", "Open Source", 1, 1, 0, 1);
        log = capture.Text();
    }
    EXPECT_EQ(log, "Creating Object: PackageListItem\n");
    EXPECT_EQ(std::string(row->name), std::string(255, 'n')) << "texts are cut to 255 bytes";
    EXPECT_STREQ(row->category, "cat");
    EXPECT_STREQ(row->subCategory, "sub");
    EXPECT_STREQ(row->app, "app");
    EXPECT_STREQ(row->version, "1.0");
    EXPECT_EQ(row->isPackage, 1);
    EXPECT_EQ(row->binCanRevert, 1);
    EXPECT_EQ(row->srcCanRevert, 0);
    EXPECT_EQ(row->docCanRevert, 1);
    EXPECT_EQ(row->OutlineLevel(), 3u);
    EXPECT_FALSE(row->IsSuperItem());
    EXPECT_FALSE(row->IsExpanded());
    EXPECT_EQ(row->MinHeight(), 20);
    // The fields lie in their documented order.
    const void* fields[] = {&row->isPackage,   row->name,          row->category,
                            row->subCategory,  row->app,           row->version,
                            row->binaryState,  row->sourceState,   row->documentationState,
                            row->licenseText,  &row->binCanRevert, &row->srcCanRevert,
                            &row->docCanRevert};
    for (size_t i = 1; i < std::size(fields); i++)
        EXPECT_LT(fields[i - 1], fields[i]) << "field " << i;
    const char* cells[] = {"", "", "", "installed", "present", "", "Open Source"};
    for (int32 i = 3; i < 7; i++)
        EXPECT_STREQ(row->GetColumnContentText(i), cells[i]) << "column " << i;
    EXPECT_EQ(std::string(row->GetColumnContentText(2)), std::string(255, 'n'));
    // The kit keeps its own copies: a later change of a field shows only
    // once the cell is set again.
    strcpy(row->binaryState, "present");
    EXPECT_STREQ(row->GetColumnContentText(3), "installed");
    {
        CaptureStdout capture;
        delete row;
        EXPECT_EQ(capture.Text(), "Destroying Object: PackageListItem\n");
    }
}

// A list sorted by PackageListItem's keys puts the rows in the order
// CompareItems gives them and logs the lines CompareItems writes, in the
// same order, whether a comparison log gathers them or not.
TEST(VersionOrder, SortByKeysIsSortByCompareItems)
{
    const char* versions[] = {"2.0",     "10.0",    "1.0.1r1", "1.0.1b2", "1.10", "1.1.0",
                              "",        "...",     "v1.2",    "1.2",     "1.2",  "1.0.0.3",
                              "1.0.0x1", "1.0.0r9", "3",       "2.0b1",   "2.0.1"};
    auto build = [&](bool keyed) {
        CLVContainerView* container = nullptr;
        auto* list = new ColumnListView(BRect(0, 0, 299, 199), &container, "List",
                                        B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW,
                                        B_SINGLE_SELECTION_LIST, true);
        list->AddColumn(new CLVColumn(nullptr, 20, 0x10A, 20));
        list->AddColumn(new CLVColumn("Name", 120, 0x00B, 20));
        list->AddColumn(new CLVColumn("Kind", 80, 0x001, 20));
        list->SetSortFunction(PackageListItem::CompareItems);
        if (keyed)
            list->SetSortKeys(PackageListItem::SortKey, PackageListItem::Compared);
        CaptureStdout quiet;
        for (int category = 0; category < 2; category++) {
            list->AddItem(new PackageListItem(0, true, true, nullptr, "c", "", "", "", "", "", "",
                                              "", "", 0, 0, 0, 0));
            list->AddItem(new PackageListItem(1, true, false, nullptr, "s", "", "", "", "", "", "",
                                              "", "", 0, 0, 0, 0));
            for (size_t i = 0; i < std::size(versions); i++) {
                if (i % 6 == 0)
                    list->AddItem(new PackageListItem(2, true, false, nullptr, "a", "", "", "", "",
                                                      "", "", "", "", 0, 0, 0, 0));
                // A row of another kind reads as the empty version.
                if (i == 8)
                    list->AddItem(new CLVEasyItem(3, false, false, 20));
                list->AddItem(
                    VersionRow(versions[(i + size_t(category) * 5) % std::size(versions)]));
            }
        }
        return std::pair(container, list);
    };
    auto [keyedContainer, keyed] = build(true);
    auto [plainContainer, plain] = build(false);
    auto order = [](ColumnListView* list) {
        std::string texts;
        for (int32 i = 0; i < list->FullListCountItems(); i++) {
            auto* row = dynamic_cast<PackageListItem*>(list->FullListItemAt(i));
            texts += std::string(row ? row->version : "(other)") +
                     (list->IsShown(list->FullListItemAt(i)) ? "+" : "") + " ";
        }
        return texts;
    };
    auto sort = [](ColumnListView* list, int32 column, bool gathered) {
        CaptureStdout capture;
        if (gathered) {
            PackageListItem::ComparisonLog log;
            list->ClickSortColumn(column);
        } else {
            list->ClickSortColumn(column);
        }
        return capture.Text();
    };
    // Ascending, descending, ascending again with every row shown, then by
    // another column, each with and without a gathering log.
    for (int step = 0; step < 6; step++) {
        if (step == 2) {
            for (ColumnListView* list : {keyed, plain})
                for (int32 i = 0; i < list->FullListCountItems(); i++)
                    list->Expand(list->FullListItemAt(i));
        }
        int32 column = step < 4 ? 1 : 2;
        std::string keyedLog = sort(keyed, column, step % 2 == 0);
        std::string plainLog = sort(plain, column, step % 2 == 1);
        EXPECT_GT(plainLog.size(), 0u);
        EXPECT_TRUE(keyedLog == plainLog)
            << "step " << step << ": " << keyedLog.size() << " bytes by keys, " << plainLog.size();
        EXPECT_EQ(order(keyed), order(plain)) << "step " << step;
        EXPECT_EQ(keyed->CountItems(), plain->CountItems());
        for (int32 i = 0; i < keyed->CountItems(); i++)
            EXPECT_EQ(keyed->FullListIndexOf(static_cast<CLVListItem*>(keyed->ItemAt(i))),
                      plain->FullListIndexOf(static_cast<CLVListItem*>(plain->ItemAt(i))))
                << "step " << step << ", shown row " << i;
    }
    CaptureStdout quiet;
    delete keyedContainer;
    delete plainContainer;
}
