// PackageList: its icons, the scan of the package tree and the wipe.
#include "PackageList.h"

#include <array>
#include <cstdio>
#include <cstring>

#include <Directory.h>
#include <Entry.h>
#include <PrefilledBitmap.h>

#include "Package.h"
#include "PackageListItem.h"

namespace {

const char kPackagesPath[] = "/boot/vorn/packages";
constexpr size_t kPathLength = 2048;
constexpr size_t kNameLength = 256;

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
}

PackageList::~PackageList()
{
    fputs("Destroying Object: PackageList\n", stdout);
    fputs("wiping packageList\n", stdout);
    // Children come after their parents, so taking the last row each time
    // removes every child before its parent.
    while (CLVListItem* last = FullListLastItem()) {
        auto* row = dynamic_cast<PackageListItem*>(last);
        printf("removing \"%s\"\n", row ? row->name : "");
        if (RemoveItem(last)) {
            fputs("\tremoved\n", stdout);
            delete last;
        } else {
            // The same row would come back forever: stop here and let the
            // kit delete what is left.
            fputs("\tfailed\n", stdout);
            break;
        }
    }
    fputs("finished\n", stdout);
    // The kit's destructor deletes any row left; none of them draws again,
    // so the icons can go first.
    delete folderIcon;
    delete paperIcon;
}

namespace {

// Joins a directory and a name, cut to the path area when too long.
void Compose(char* target, const char* first, const char* second)
{
    if (snprintf(target, kPathLength, "%s/%s", first, second) >= int(kPathLength))
        target[kPathLength - 1] = '\0';
}

// The licence column: a version without a known licence says so.
const char* LicenseText(uint8 license)
{
    const char* text = PackageLicenseText(license);
    return text ? text : "-unknown-";
}

} // namespace

int PackageList::Init()
{
    fputs("PackageList::Init(): searching for packages in /boot/vorn/packages\n", stdout);
    status_t result = B_OK;
    status_t status;

    BDirectory packagesDir;
    status = packagesDir.SetTo(kPackagesPath);
    if (status != B_OK) {
        result = status;
        printf("ERROR: PackageList::Init() cannot read packagesDir (%d)\n", int(status));
        SortItems();
        return result;
    }

    BEntry categoryEntry;
    status_t categoryWalk = B_OK;
    while (result == B_OK && (categoryWalk = packagesDir.GetNextEntry(&categoryEntry)) == B_OK) {
        char categoryName[kNameLength];
        status = categoryEntry.GetName(categoryName);
        if (status != B_OK) {
            result = status;
            printf("ERROR: PackageList::Init() cannot read categoryName (%d)\n", int(status));
            break;
        }
        if (strcmp(categoryName, "CVS") == 0)
            continue;
        printf("Category (%s):\n", categoryName);
        AddItem(new PackageListItem(0, true, false, folderIcon, categoryName, categoryName, "", "",
                                    "", "", "", "", "", 0, 0, 0, 0));

        char categoryPath[kPathLength];
        Compose(categoryPath, kPackagesPath, categoryName);
        BDirectory categoryDir;
        status = categoryDir.SetTo(categoryPath);
        if (status != B_OK) {
            printf("ERROR: PackageList::Init() cannot read categoryDir (%d)\n", int(status));
            continue;
        }

        BEntry subCategoryEntry;
        while (result == B_OK && categoryDir.GetNextEntry(&subCategoryEntry) == B_OK) {
            char subCategoryName[kNameLength];
            status = subCategoryEntry.GetName(subCategoryName);
            if (status != B_OK) {
                result = status;
                printf("ERROR: PackageList::Init() cannot read subCategoryName (%d)\n",
                       int(status));
                break;
            }
            if (strcmp(subCategoryName, "CVS") == 0)
                continue;
            printf(" SubCategory (%s):\n", subCategoryName);
            AddItem(new PackageListItem(1, true, false, folderIcon, subCategoryName, categoryName,
                                        subCategoryName, "", "", "", "", "", "", 0, 0, 0, 0));

            char subCategoryPath[kPathLength];
            Compose(subCategoryPath, categoryPath, subCategoryName);
            BDirectory subCategoryDir;
            status = subCategoryDir.SetTo(subCategoryPath);
            if (status != B_OK) {
                printf("ERROR: PackageList::Init() cannot read subCategoryDir (%d)\n", int(status));
                continue;
            }

            BEntry appEntry;
            while (result == B_OK && subCategoryDir.GetNextEntry(&appEntry) == B_OK) {
                char appName[kNameLength];
                status = appEntry.GetName(appName);
                if (status != B_OK) {
                    result = status;
                    printf("ERROR: PackageList::Init() cannot read appName (%d)\n", int(status));
                    break;
                }
                if (strcmp(appName, "CVS") == 0)
                    continue;
                printf("  App (%s):\n", appName);
                AddItem(new PackageListItem(2, true, false, folderIcon, appName, categoryName,
                                            subCategoryName, appName, "", "", "", "", "", 0, 0, 0,
                                            0));

                char appPath[kPathLength];
                Compose(appPath, subCategoryPath, appName);
                BDirectory appDir;
                status = appDir.SetTo(appPath);
                if (status != B_OK) {
                    printf("ERROR: PackageList::Init() cannot read appDir (%d)\n", int(status));
                    continue;
                }

                BEntry versionEntry;
                while (result == B_OK && appDir.GetNextEntry(&versionEntry) == B_OK) {
                    char versionName[kNameLength];
                    status = versionEntry.GetName(versionName);
                    if (status != B_OK) {
                        result = status;
                        printf("ERROR: PackageList::Init() cannot read versionName (%d)\n",
                               int(status));
                        break;
                    }
                    if (strcmp(versionName, "CVS") == 0)
                        continue;
                    printf("   Version (%s):\n", versionName);
                    char versionPath[kPathLength];
                    Compose(versionPath, appPath, versionName);
                    BDirectory versionDir;
                    status = versionDir.SetTo(versionPath);
                    if (status != B_OK) {
                        printf("ERROR: PackageList::Init() cannot read versionDir (%d)\n",
                               int(status));
                        continue;
                    }

                    // The record serves this version alone and goes at the
                    // end of this pass; kept off the heap, it leaves no holes
                    // between the rows made meanwhile.
                    Package record(categoryName, subCategoryName, appName, versionName);
                    Package* package = &record;
                    status = package->Init();
                    if (status != B_OK) {
                        result = status;
                        printf("ERROR: PackageList::Init() cannot initialize package (%d)\n",
                               int(status));
                    } else {
                        auto* row = new PackageListItem(
                            3, false, false, paperIcon, versionName, categoryName, subCategoryName,
                            appName, versionName,
                            PackageStateText(package->binInstalled, package->binPresent,
                                             package->hasX86BinURL),
                            PackageStateText(package->srcInstalled, package->srcPresent,
                                             package->hasX86SrcURL),
                            PackageStateText(package->docInstalled, package->docPresent,
                                             package->hasX86DocURL),
                            LicenseText(package->packageLicense), 1, package->binCanRevert,
                            package->srcCanRevert, package->docCanRevert);
                        AddItem(row);
                        // The application row shows the display name of the
                        // last version scanned beneath it.
                        if (auto* appRow = dynamic_cast<PackageListItem*>(Superitem(row))) {
                            size_t length =
                                strnlen(package->packageDisplayName, sizeof appRow->name - 1);
                            memcpy(appRow->name, package->packageDisplayName, length);
                            appRow->name[length] = '\0';
                            appRow->SetColumnContent(2, appRow->name, true, false);
                        }
                    }
                }
            }
        }
    }
    if (result == B_OK && categoryWalk != B_OK && categoryWalk != B_ENTRY_NOT_FOUND) {
        result = categoryWalk;
        printf("ERROR: PackageList::Init() cannot traverse packagesDir (%d)\n", int(categoryWalk));
    }

    SortItems();
    return result;
}
