// One row of the package list: a category, sub-category, application or
// package version, with its icon and column texts, the four names that
// place its version in the tree, and the flags the main window reads.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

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
    // The list's sort key of a row: the order of its version as
    // CompareItems has it, and the number of its version text among the
    // texts seen so far, by which the comparisons' log lines find it.
    static uint64 SortKey(const CLVListItem* row);
    // The log lines CompareItems would have written for the comparisons a
    // sort by these keys made, in their order.
    static void Compared(std::vector<uint64>&& pairs);

    // While one lives on a thread, the comparison log lines written there
    // (by CompareItems, or for a sort by keys by Compared) are handed to a
    // thread that writes them behind it: the sort returns without waiting
    // for them to be put together or for the disk. That thread holds
    // stdout from the log's start until every line handed to it is
    // written, and flushes it before it lets go, so the lines come out
    // together and in their order, and whatever anyone writes meanwhile
    // comes after them. Nothing is dropped: once 256 MB of lines wait, the
    // sort waits. One made while another lives on the same thread adds
    // nothing; the thread that makes one writes nothing else to stdout
    // while it lives. A click on Name at 300,000 versions collapsed, the
    // log going to a file, took 7.6-10.6 ms with this writer and the
    // list's sort by keys, 37.9-44.4 ms before both (bench/README.md).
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
        // Hands the lines gathered so far to the writer.
        void HandOn();
        // Hands the writer comparisons to write the lines of.
        void HandOn(std::vector<uint64>&& pairs);

        bool active = false;
        std::unique_ptr<char[]> block;
        size_t used = 0;
    };

    uint8 isPackage;
    char name[PACKAGELISTITEM_TEXT_LENGTH];
    char category[PACKAGELISTITEM_TEXT_LENGTH];
    char subCategory[PACKAGELISTITEM_TEXT_LENGTH];
    char app[PACKAGELISTITEM_TEXT_LENGTH];

private:
    // The version text read once, for CompareItems and the sort key;
    // beside the text, which the comparison's log line shows, so a
    // comparison reads one part of the row's memory.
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
