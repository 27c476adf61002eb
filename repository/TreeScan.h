// The walk of the package tree that fills the package list. The walk of the
// categories and sub-categories queues its steps in the order of the tree;
// each application, whose version directories are where the disk is probed
// most, is read whole by a worker thread or by the scanning thread while it
// waits, and the rows are made and the log is written on the scanning thread
// alone, in the order of the tree, so the list and the log come out alike
// whatever the number of threads. One thread is no workers at all.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SupportDefs.h>

#include "Package.h"
#include "PackageList.h"

class BDirectory;
class PackageListItem;

class TreeScan
{
public:
    // The number of threads a scan uses: $VORN_SCAN_THREADS when it is a
    // number from 1 to 16, else the processors this process may run on, at
    // most 16. One thread scans on the calling thread alone, with no
    // workers.
    static int Threads();

    TreeScan(PackageList& list, int threads);
    // Ends the workers.
    ~TreeScan();
    TreeScan(const TreeScan&) = delete;
    TreeScan& operator=(const TreeScan&) = delete;

    // Walks the categories of the opened package root, adding a row per
    // directory found and writing the log. Returns the status of the
    // root's last GetNextEntry; result gets the failure that stopped the
    // scan, if any.
    status_t Walk(BDirectory& packagesDir, status_t& result);

    // The names of a step's entries, one per level.
    using Names = std::array<const char*, PackageList::kLevelCount>;
    // The names of the entries the walk stands in, one per level.
    struct Place
    {
        char names[PackageList::kLevelCount][256];

        Names List() const;
    };

    // What the probe of one version directory gives its row.
    struct VersionRecord
    {
        // The record's Init status; the scan stops at a failure.
        status_t status = B_OK;
        // False when the directory did not open or the record failed.
        bool hasRow = false;
        const char* states[3] = {};
        const char* license = nullptr;
        uint8 canRevert[3] = {};
        char displayName[PACKAGE_TEXT_LENGTH] = {};
    };

private:
    // One step of the walk in the order of the tree: a category or
    // sub-category row, an application with its versions, or the end of
    // the scan at a name that could not be read. Its log goes out around
    // its rows.
    struct Slot
    {
        enum class Kind
        {
            Folder,
            Application,
            Stop
        } kind = Kind::Folder;
        // One row of the step, or the end of the scan within it, and the
        // log around it: the text from begin to rowAt before the row, up
        // to end after it.
        struct Part
        {
            enum class Kind
            {
                Folder,
                Version,
                Stop
            } kind = Kind::Folder;
            size_t begin = 0;
            size_t rowAt = 0;
            size_t end = 0;
            // A version's name, at this offset of versionNames.
            size_t nameAt = 0;
            status_t stop = B_OK;
            VersionRecord record;
        };
        int level = 0;
        // The place's names, each with its terminator: a queue of many
        // slots holds only the bytes the names take.
        std::string names;
        // An application's sub-category directory, open on the scanning
        // thread, and the number the walk gave it.
        std::shared_ptr<BDirectory> subCategory;
        uint64_t subCategorySerial = 0;
        std::string log;
        std::vector<Part> parts;
        std::string versionNames;
        // The application has been read (guarded by the mutex).
        bool done = false;

        void Keep(const Place& place);
        Names List() const;
        Part& Add(Part::Kind kind);
    };

    // The walk: each step is queued in the order of the tree.
    status_t ScanLevel(BDirectory& directory, int level);
    void Folder(int level, status_t directoryStatus);
    void Application();
    void Stop(const char* text, status_t status);

    // The queue: a ring of slots between head (the next to go to the list)
    // and tail (the next to fill); applications are taken from claim on.
    Slot& Push(Slot::Kind kind);
    void Publish();

    // The delivery: hands the ready slots at the head to the list in
    // order; with wait, at least one, reading untaken applications
    // meanwhile rather than idling.
    void Deliver(bool wait);
    void DeliverSlot(Slot& slot);
    void Finish();
    PackageListItem* AddFolderRow(int level, const Names& names);
    void AddVersionRow(const Names& names, const VersionRecord& record);

    // The workers, and the reading of an application by whichever thread
    // took it.
    void EndWorkers();
    void Work();
    // Takes the next application no thread has taken, false when there is
    // none (mutex held).
    bool Claim(uint64_t& index);
    // What a thread that reads applications keeps from one to the next:
    // whether it has a descriptor table of its own, and then the
    // sub-category directory it opened itself, as the scanning thread's
    // descriptors are not in its table.
    struct Reader
    {
        bool ownTable = false;
        uint64_t serial = 0;
        std::unique_ptr<BDirectory> subCategory;
    };
    void Run(uint64_t index, Reader& reader);
    void ReadApplication(Slot& slot, Reader& reader);

    PackageList& list;
    int threads;
    Place place{};
    status_t result = B_OK;
    // The sub-category directory the walk lists, and its number.
    std::shared_ptr<BDirectory> subCategory;
    uint64_t subCategorySerial = 0;
    // The walk stopped at a name it could not read.
    bool stopped = false;

    std::vector<Slot> slots;
    std::vector<std::thread> workers;
    bool hadWorkers = false;
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable done;
    uint64_t head = 0;
    uint64_t tail = 0;
    uint64_t claim = 0;
    // The scanning thread's own reading, in the shared table.
    Reader scanReader;
    // Workers waiting for applications.
    int sleeping = 0;
    bool quit = false;
};
