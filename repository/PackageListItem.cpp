// PackageListItem: the row's texts and cells, and their order by version.
#include "PackageListItem.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <typeinfo>

#include "Components.h"
#include "utilfuncs.h"

PackageListItem::PackageListItem(uint32 outlineLevel, bool hasChildren, bool expanded,
                                 BBitmap* icon, const char* name, const char* category,
                                 const char* subCategory, const char* app, const char* version,
                                 const char* binaryState, const char* sourceState,
                                 const char* documentationState, const char* licenseText,
                                 uint8 isPackage, uint8 binCanRevert, uint8 srcCanRevert,
                                 uint8 docCanRevert)
    : CLVEasyItem(outlineLevel, hasChildren, expanded, 20)
{
    fputs("Creating Object: PackageListItem\n", stdout);
    copyText(this->name, name);
    copyText(this->category, category);
    copyText(this->subCategory, subCategory);
    copyText(this->app, app);
    copyText(this->version, version);
    versionKey = ReadVersionKey(this->version);
    copyText(this->licenseText, licenseText);
    this->isPackage = isPackage;
    const char* states[] = {binaryState, sourceState, documentationState};
    const uint8 canRevert[] = {binCanRevert, srcCanRevert, docCanRevert};
    for (size_t i = 0; i < std::size(PACKAGE_COMPONENT_TABLE); i++) {
        const ComponentInfo& component = PACKAGE_COMPONENT_TABLE[i];
        copyText(this->*component.rowState, states[i]);
        this->*component.rowCanRevert = canRevert[i];
    }

    SetColumnContent(1, icon, 2.0, false, false);
    SetColumnContent(2, this->name, true, false);
    for (const ComponentInfo& component : PACKAGE_COMPONENT_TABLE)
        SetColumnContent(component.column, this->*component.rowState, true, false);
    SetColumnContent(6, this->licenseText, true, false);
}

PackageListItem::~PackageListItem()
{
    fputs("Destroying Object: PackageListItem\n", stdout);
}

namespace {

constexpr char kCompareHead[] = "running PackageListItem::CompareItems()\n\t";

// Large blocks: a write of a megabyte to a file costs the kernel much less
// a byte than the stream's blocks of 64 KB, and a sort logs megabytes.
constexpr size_t kComparisonBlock = size_t(1) << 20;

// The gathering comparison log of this thread, if any.
thread_local PackageListItem::ComparisonLog* gathering = nullptr;

} // namespace

PackageListItem::ComparisonLog::ComparisonLog()
{
    if (gathering)
        return;
    flockfile(stdout);
    block = new char[kComparisonBlock];
    gathering = this;
}

PackageListItem::ComparisonLog::~ComparisonLog()
{
    if (!block)
        return;
    Write();
    gathering = nullptr;
    delete[] block;
    funlockfile(stdout);
}

char* PackageListItem::ComparisonLog::Reserve(size_t length)
{
    if (used + length > kComparisonBlock)
        Write();
    char* at = block + used;
    used += length;
    return at;
}

void PackageListItem::ComparisonLog::Write()
{
    fwrite(block, 1, used, stdout);
    used = 0;
}

size_t PackageListItem::SortReadsAt()
{
    // The row's bases form one chain without virtual bases, so every row,
    // seen as a CLVListItem or as itself, starts at the same address and
    // keeps its fields at the same offsets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return offsetof(PackageListItem, versionKey);
#pragma GCC diagnostic pop
}

int PackageListItem::CompareItems(const CLVListItem* a, const CLVListItem* b, int32)
{
    // Rows of other kinds read as the empty version. The type is compared
    // rather than cast to: a sort makes a quarter of a million comparisons.
    auto* first = a && typeid(*a) == typeid(PackageListItem)
                      ? static_cast<const PackageListItem*>(a)
                      : nullptr;
    auto* second = b && typeid(*b) == typeid(PackageListItem)
                       ? static_cast<const PackageListItem*>(b)
                       : nullptr;
    const char* firstVersion = first ? first->version : "";
    const char* secondVersion = second ? second->version : "";
    // A sort logs every comparison, a quarter of a million of them at
    // 100,000 versions: the line is put together in place, with no format
    // to read, in the sort's block or else written in one call.
    size_t firstLength = strnlen(firstVersion, PACKAGELISTITEM_TEXT_LENGTH - 1);
    size_t secondLength = strnlen(secondVersion, PACKAGELISTITEM_TEXT_LENGTH - 1);
    size_t length = sizeof kCompareHead - 1 + firstLength + secondLength + 3;
    char line[sizeof kCompareHead + 2 * PACKAGELISTITEM_TEXT_LENGTH + 2];
    char* out = gathering ? gathering->Reserve(length) : line;
    memcpy(out, kCompareHead, sizeof kCompareHead - 1);
    char* at = out + sizeof kCompareHead - 1;
    memcpy(at, firstVersion, firstLength);
    at += firstLength;
    *at++ = '\n';
    *at++ = '\t';
    memcpy(at, secondVersion, secondLength);
    at += secondLength;
    *at = '\n';
    if (!gathering)
        fwrite(line, 1, length, stdout);
    static const VersionKey kEmpty = ReadVersionKey("");
    return CompareVersionKeys(first ? first->versionKey : kEmpty,
                              second ? second->versionKey : kEmpty);
}
