// One row of the package list: a category, sub-category, application or
// package version, with its icon and column texts, the four names that
// place its version in the tree, and the flags the main window reads.
#pragma once

#include <cstddef>
#include <memory>

#include <CLVEasyItem.h>
#include <SupportDefs.h>

#include "utilfuncs.h"

class BBitmap;

// Size of the row's texts, terminator included.
inline constexpr size_t PACKAGELISTITEM_TEXT_LENGTH = 256;

class PackageListItem : public CLVEasyItem
{
public:
    // Texts longer than 255 bytes are cut; null texts are empty. The icon
    // is not owned and must outlive the row.
    PackageListItem(uint32 outlineLevel, bool hasChildren, bool expanded, BBitmap* icon,
                    const char* name, const char* category, const char* subCategory,
                    const char* app, const char* version, const char* binaryState,
                    const char* sourceState, const char* documentationState,
                    const char* licenseText, uint8 isPackage, uint8 binCanRevert,
                    uint8 srcCanRevert, uint8 docCanRevert);
    ~PackageListItem() override;

    // The list's sort function: orders by version text, newest first in
    // the list's ascending order; the sort key is not looked at.
    static int CompareItems(const CLVListItem* a, const CLVListItem* b, int32 sortKey);
    // Where in a row CompareItems reads what it compares, counted from the
    // row's start, for the list to fetch ahead while it sorts: at 100,000
    // versions a click on Name took 10.3 ms with it, 14.2 without
    // (ColumnListView::FetchForSort).
    static size_t SortReadsAt();

    // While one lives, CompareItems on its thread gathers its log lines in
    // large blocks and writes each block in one piece, stdout locked from
    // the start to the end, so that the lines of a whole sort come out
    // together and in their order; what is left is written at the end. One
    // made while another lives on the same thread adds nothing. At
    // 100,000 versions a click on Name takes 9.2 ms collapsed and 13.9 ms
    // with every row shown with it, 12.3 and 16.5 ms with each line
    // written by itself (bench_all clicks, paired, 2027-01-04, 5 rounds).
    // A sort that fills more than one block writes its full blocks on a
    // thread of the log's own while it goes on in another block: with
    // every row shown a click wrote some 10 MB, 5 ms of the click's 18
    // (12.8 ms with the log going to /dev/null).
    class ComparisonLog
    {
    public:
        ComparisonLog();
        ~ComparisonLog();
        ComparisonLog(const ComparisonLog&) = delete;
        ComparisonLog& operator=(const ComparisonLog&) = delete;

    private:
        friend class PackageListItem;
        // Room for length more bytes, the block handed on first when full.
        char* Reserve(size_t length);
        // Hands the full block to the writer and goes on in another one.
        void HandOn();

        struct Writer;
        std::unique_ptr<Writer> writer;
        char* block = nullptr;
        size_t used = 0;
    };

    uint8 isPackage;
    char name[PACKAGELISTITEM_TEXT_LENGTH];
    char category[PACKAGELISTITEM_TEXT_LENGTH];
    char subCategory[PACKAGELISTITEM_TEXT_LENGTH];
    char app[PACKAGELISTITEM_TEXT_LENGTH];

private:
    // The version text read for the sort, which compares it many times;
    // beside the text, which the sort's log shows, so a comparison reads
    // one part of the row's memory.
    VersionKey versionKey;

public:
    char version[PACKAGELISTITEM_TEXT_LENGTH];
    char binaryState[PACKAGELISTITEM_TEXT_LENGTH];
    char sourceState[PACKAGELISTITEM_TEXT_LENGTH];
    char documentationState[PACKAGELISTITEM_TEXT_LENGTH];
    char licenseText[PACKAGELISTITEM_TEXT_LENGTH];
    uint8 binCanRevert;
    uint8 srcCanRevert;
    uint8 docCanRevert;
};
