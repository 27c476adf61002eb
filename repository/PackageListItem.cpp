// PackageListItem: the row's texts and cells, and their order by version.
#include "PackageListItem.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "RowPool.h"
#include "utilfuncs.h"

namespace {

// Never destroyed: rows may outlive every static object, as the list of a
// window that is still open at exit does.
RowPool& Pool()
{
    static RowPool* pool = new RowPool(sizeof(PackageListItem));
    return *pool;
}

} // namespace

void* PackageListItem::operator new(size_t size)
{
    return Pool().Allocate(size);
}

void PackageListItem::operator delete(void* row, size_t size)
{
    Pool().Free(row, size);
}

size_t PackageListItem::CountPoolBlocks()
{
    return Pool().CountBlocks();
}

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
    copyText(this->binaryState, binaryState);
    copyText(this->sourceState, sourceState);
    copyText(this->documentationState, documentationState);
    copyText(this->licenseText, licenseText);
    this->isPackage = isPackage;
    this->binCanRevert = binCanRevert;
    this->srcCanRevert = srcCanRevert;
    this->docCanRevert = docCanRevert;

    SetColumnContent(1, icon, 2.0, false, false);
    SetColumnContent(2, this->name, true, false);
    SetColumnContent(3, this->binaryState, true, false);
    SetColumnContent(4, this->sourceState, true, false);
    SetColumnContent(5, this->documentationState, true, false);
    SetColumnContent(6, this->licenseText, true, false);
}

PackageListItem::~PackageListItem()
{
    fputs("Destroying Object: PackageListItem\n", stdout);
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
    // 100,000 versions: the line is put together in place and written in
    // one call, with no format to read.
    static constexpr char kHead[] = "running PackageListItem::CompareItems()\n\t";
    char line[sizeof kHead + 2 * PACKAGELISTITEM_TEXT_LENGTH + 2];
    size_t length = sizeof kHead - 1;
    memcpy(line, kHead, length);
    size_t firstLength = strnlen(firstVersion, PACKAGELISTITEM_TEXT_LENGTH - 1);
    memcpy(line + length, firstVersion, firstLength);
    length += firstLength;
    line[length++] = '\n';
    line[length++] = '\t';
    size_t secondLength = strnlen(secondVersion, PACKAGELISTITEM_TEXT_LENGTH - 1);
    memcpy(line + length, secondVersion, secondLength);
    length += secondLength;
    line[length++] = '\n';
    fwrite(line, 1, length, stdout);
    static const VersionKey kEmpty = ReadVersionKey("");
    return CompareVersionKeys(first ? first->versionKey : kEmpty,
                              second ? second->versionKey : kEmpty);
}
