// PackageList: its icons, the scan of the package tree and the wipe.
#include "PackageList.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <set>

#include <Directory.h>
#include <PrefilledBitmap.h>

#include "PackageListItem.h"
#include "TreeScan.h"

namespace {

const char kPackagesPath[] = "/boot/vorn/packages";

// Icons are drawn as 16 rows of 16 characters; each character stands for a
// colour of the system palette, '.' for the transparent index 255.
constexpr uint8 PaletteIndexOf(char c)
{
    switch (c) {
    case 'k': // black
        return 0;
    case 'W': // white
        return 31;
    case 'd': // dark grey 96
        return 252;
    case 's': // grey 152
        return 251;
    case 'l': // light grey 232
        return 249;
    case 'Y': // pale yellow 255, 204, 102
        return 238;
    case 'O': // gold 255, 203, 0
        return 254;
    case 'b': // brown 204, 153, 51
        return 195;
    default:
        return 255;
    }
}

constexpr std::array<uint8, 256> MakeIcon(const char (&rows)[16][17])
{
    std::array<uint8, 256> pixels{};
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            pixels[size_t(y * 16 + x)] = PaletteIndexOf(rows[y][x]);
    return pixels;
}

// A folder seen at an angle: the back with its tab, the front leaning
// forward.
constexpr char kFolderArt[16][17] = {
    "................", //
    "................", //
    "....kkkk........", //
    "...kYYYYk.......", //
    "..kYYYYYYkkkkk..", //
    "..kYYYYYYYYYYYk.", //
    "..kYYkkkkkkkkkkk", //
    "..kYkOOOOOOOOOOk", //
    "..kkOOOOOOOOOOkd", //
    "..kOOOOOOOOOOOkd", //
    ".kOOOOOOOOOOOkd.", //
    ".kOOOOOOOOOOOkd.", //
    "kOOOOOOOOOOObkd.", //
    "kbbbbbbbbbbbbkd.", //
    "kkkkkkkkkkkkkd..", //
    "................", //
};

// A sheet of paper seen at an angle, with lines of text.
constexpr char kPaperArt[16][17] = {
    "................", //
    "......kk........", //
    ".....kWWkk......", //
    "....kWWWWWkk....", //
    "...kWssWWWWWkk..", //
    "..kWWWWssWWWWWk.", //
    ".kWssWWWWssWWWkd", //
    "..kWWssWWWWssWkd", //
    "..kWWWWssWWWWkd.", //
    "...kWssWWssWWkd.", //
    "...kWWWWWWWWkd..", //
    "....kkWWWWWkd...", //
    "......kkWWkd....", //
    "........kkd.....", //
    "................", //
    "................", //
};

} // namespace

// The pixel tables of the two mini icons, one palette index per pixel.
const std::array<uint8, 256> Folder_MData = MakeIcon(kFolderArt);
const std::array<uint8, 256> Paper_MData = MakeIcon(kPaperArt);

PackageList::PackageList(BRect frame, CLVContainerView** containerView)
    : ColumnListView(frame, containerView, "Package List", B_FOLLOW_ALL_SIDES,
                     B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE, B_SINGLE_SELECTION_LIST, true,
                     true, true, true, B_PLAIN_BORDER, be_plain_font)
{
    fputs("Creating Object: PackageList\n", stdout);
    folderIcon =
        new PrefilledBitmap(BRect(0, 0, 15, 15), B_CMAP8, Folder_MData.data(), 0, false, false);
    paperIcon =
        new PrefilledBitmap(BRect(0, 0, 15, 15), B_CMAP8, Paper_MData.data(), 0, false, false);
    SetSortFunction(PackageListItem::CompareItems);
    SetSortKeys(PackageListItem::SortKey, PackageListItem::Compared);
}

void PackageList::SortItems()
{
    PackageListItem::ComparisonLog log;
    ColumnListView::SortItems();
}

PackageList::~PackageList()
{
    fputs("Destroying Object: PackageList\n", stdout);
    Wipe();
    // The kit's destructor deletes any row left; none of them draws again,
    // so the icons can go first.
    delete folderIcon;
    delete paperIcon;
}

void PackageList::Wipe()
{
    fputs("wiping packageList\n", stdout);
    // Children come after their parents, so taking the last row each time
    // removes every child before its parent. A row that cannot be removed
    // is passed over, so the wipe always ends.
    std::set<CLVListItem*> failed;
    int32 index = FullListCountItems() - 1;
    while (index >= 0) {
        CLVListItem* row = FullListItemAt(index);
        if (!row || failed.count(row)) {
            index--;
            continue;
        }
        auto* item = dynamic_cast<PackageListItem*>(row);
        printf("removing \"%s\"\n", item ? item->name : "");
        if (RemoveItem(row)) {
            fputs("\tremoved\n", stdout);
            delete row;
            index = FullListCountItems() - 1;
        } else {
            fputs("\tfailed\n", stdout);
            failed.insert(row);
            index--;
        }
    }
    fputs("finished\n", stdout);
}

int PackageList::Init()
{
    fputs("PackageList::Init(): searching for packages in /boot/vorn/packages\n", stdout);
    status_t result = B_OK;

    BDirectory packagesDir;
    status_t status = packagesDir.SetTo(kPackagesPath);
    if (status != B_OK) {
        result = status;
        printf("ERROR: PackageList::Init() cannot read packagesDir (%d)\n", int(status));
        SortItems();
        return result;
    }

    TreeScan scan(*this, TreeScan::Threads());
    status_t walk = scan.Walk(packagesDir, result);
    if (result == B_OK && walk != B_OK && walk != B_ENTRY_NOT_FOUND) {
        result = walk;
        printf("ERROR: PackageList::Init() cannot traverse packagesDir (%d)\n", int(walk));
    }

    SortItems();
    return result;
}
