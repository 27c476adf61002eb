// PackageListItem: the row's texts and cells, and their order by version.
#include "PackageListItem.h"

#include <cstdio>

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
    auto* first = dynamic_cast<const PackageListItem*>(a);
    auto* second = dynamic_cast<const PackageListItem*>(b);
    const char* firstVersion = first ? first->version : "";
    const char* secondVersion = second ? second->version : "";
    printf("running PackageListItem::CompareItems()\n\t%s\n\t%s\n", firstVersion, secondVersion);
    return CompareVersions(firstVersion, secondVersion);
}
