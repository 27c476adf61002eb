// PackageListItem: the row's texts and cells, and the version ordering.
#include "PackageListItem.h"

#include <cstdio>
#include <cstring>

#include "utilfuncs.h"

namespace {

void CopyText(char* target, const char* source)
{
    if (!source)
        source = "";
    size_t length = strnlen(source, PACKAGELISTITEM_TEXT_LENGTH - 1);
    memcpy(target, source, length);
    target[length] = '\0';
}

// The release letter of a version's fourth place.
int LetterCode(char c)
{
    switch (c) {
    case 'd':
        return 1;
    case 'a':
        return 2;
    case 'b':
        return 3;
    case 'g':
        return 4;
    case 'm':
        return 5;
    case 'r':
        return 6;
    default:
        return 10;
    }
}

// A version text read as three digits, a release letter and one more
// digit; points are skipped, and a place that is not filled stays -1.
void ReduceVersion(const char* text, int values[5])
{
    for (int i = 0; i < 5; i++)
        values[i] = -1;
    int place = 0;
    for (const char* c = text; *c && place < 5; c++) {
        if (*c == '.')
            continue;
        if (place == 3) {
            values[place++] = LetterCode(*c);
            continue;
        }
        char digit[2] = {*c, '\0'};
        int value = str2num(digit);
        if (value != -1)
            values[place++] = value;
    }
}

} // namespace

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
    CopyText(this->name, name);
    CopyText(this->category, category);
    CopyText(this->subCategory, subCategory);
    CopyText(this->app, app);
    CopyText(this->version, version);
    CopyText(this->binaryState, binaryState);
    CopyText(this->sourceState, sourceState);
    CopyText(this->documentationState, documentationState);
    CopyText(this->licenseText, licenseText);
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
    auto* first = dynamic_cast<const PackageListItem*>(a);
    auto* second = dynamic_cast<const PackageListItem*>(b);
    const char* firstVersion = first ? first->version : "";
    const char* secondVersion = second ? second->version : "";
    printf("running PackageListItem::CompareItems()\n\t%s\n\t%s\n", firstVersion, secondVersion);
    int x[5], y[5];
    ReduceVersion(firstVersion, x);
    ReduceVersion(secondVersion, y);
    for (int i = 0; i < 5; i++) {
        if (x[i] != y[i])
            return x[i] < y[i] ? 1 : -1;
    }
    return 0;
}
