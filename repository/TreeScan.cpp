// TreeScan: the walk of the four levels, the probe of one version directory,
// and the queue that hands both to the list in the order of the tree.
#include "TreeScan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <malloc.h>
#include <sched.h>

#include <Directory.h>
#include <Entry.h>

#include <Descriptors.h>

#include "AppFolders.h"
#include "LogSink.h"
#include "PackageListItem.h"
#include "utilfuncs.h"

namespace {

constexpr int kMostThreads = 16;
constexpr int kAppLevel = PackageList::kVersionLevel - 1;
// Steps queued per thread when there are workers: enough that a worker
// finds a version to read while the list waits for an earlier one, few
// enough that the queue stays small beside the rows. Without workers the
// queue is one slot: the scanning thread reads each version when the walk
// queues the step after it, and a longer queue would only keep steps that
// nobody reads ahead (32 of them cost the sequential scan of 1,000 versions
// some 40 bytes a row of peak memory).
constexpr size_t kSlotsPerThread = 32;
// Unclaimed steps queued before a sleeping worker is woken: an eighth of
// the ring, at least 4. A wake-up costs the scanning thread a system call
// and the worker a switch, and a worker woken for many versions goes on
// through them without another. Start-up at 10,000 versions on 15
// threads, paired runs on a busy machine: 155 ms waking at 4 steps, 128 ms
// at 16 (12 runs, load average 5); 305 ms at 4 and 225 ms at an eighth of
// the ring (12 runs, load average 7 to 15), and 231 and 219 ms on 2
// threads; at 100,000 versions on 15 threads 2488 and 1648 ms (4 runs).
constexpr uint64_t kLeastWakeBatch = 4;
// The room each slot of the ring takes for its step when the ring is made,
// before the rows: an application's log (some 400 bytes a version), its
// rows and its names. Grown later, among the rows, the slots' buffers left
// holes there when the scan freed them, which stayed resident: on 15
// threads the real program at 10,000 versions held 37.2 MB of anonymous
// memory with them and 36.0 MB with the room taken first (35.7 MB
// sequentially), at 1,000 versions 8.1 and 7.6 MB.
constexpr size_t kSlotLogRoom = 4096;
constexpr size_t kSlotParts = 8;
constexpr size_t kSlotNameRoom = 64;
constexpr uint64_t kWakeBatchShare = 8;

// The licence column: a version without a known licence says so.
const char* LicenseText(uint8 license)
{
    const char* text = PackageLicenseText(license);
    return text ? text : "-unknown-";
}

// The four levels of the tree and how the scan names them in its log: the
// line of an entry is its indent and title with the name, the errors name
// the entry's name and its directory.
struct Level
{
    const char* indent;
    const char* title;
    const char* nameText;
    const char* directoryText;
};

constexpr Level kLevels[PackageList::kLevelCount] = {
    {"", "Category", "categoryName", "categoryDir"},
    {" ", "SubCategory", "subCategoryName", "subCategoryDir"},
    {"  ", "App", "appName", "appDir"},
    {"   ", "Version", "versionName", "versionDir"},
};

// The line of an entry, and the line of its directory when that does not
// open; atRow is called where the entry's row belongs between them.
template <typename AtRow>
void WriteEntry(LogSink log, int level, const char* name, status_t directoryStatus, AtRow&& atRow)
{
    const Level& text = kLevels[level];
    log.Format("%s%s (%s):\n", text.indent, text.title, name);
    atRow();
    if (directoryStatus != B_OK)
        log.Format("ERROR: PackageList::Init() cannot read %s (%d)\n", text.directoryText,
                   int(directoryStatus));
}

// The probe of one version directory: opens the directory, builds and
// initialises the version's record, appends the lines they write to log
// and, for a version that gets a row, fills in what the row shows and sets
// rowAt where the row belongs among those lines. It reads the disk and
// nothing of the scan, so any thread may run it.
void ProbeVersion(const TreeScan::Names& names, AppFolders& app, std::string& log, size_t& rowAt,
                  TreeScan::VersionRecord& record)
{
    // One open of the version's directory, below its application's, serves
    // the walk's check and the record.
    auto versionDir = std::make_unique<BDirectory>(&app.packages, names[3]);
    status_t status = versionDir->InitCheck();
    WriteEntry(LogSink(log), PackageList::kVersionLevel, names[3], status, [] {});
    if (status != B_OK)
        return;

    // The record lives on this thread's stack and goes at the end of this
    // call, with what its storage objects took from the heap: the scan
    // keeps no record, only the texts its row needs.
    Package package(names[0], names[1], names[2], names[3], LogSink(log));
    record.status = package.Init(std::move(versionDir), app);
    if (record.status != B_OK) {
        LogSink(log).Format("ERROR: PackageList::Init() cannot initialize package (%d)\n",
                            int(record.status));
        return;
    }
    record.hasRow = true;
    for (size_t i = 0; i < 3; i++) {
        PackageComponent component = package.Component(PACKAGE_COMPONENTS[i]);
        record.states[i] = component.StateText();
        record.canRevert[i] = component.canRevert;
    }
    record.license = LicenseText(package.packageLicense);
    copyText(record.displayName, package.packageDisplayName);
    rowAt = log.size();
}

} // namespace

int TreeScan::Threads()
{
    if (const char* text = getenv("VORN_SCAN_THREADS"); text && *text) {
        char* end = nullptr;
        long threads = strtol(text, &end, 10);
        if (*end == '\0' && threads >= 1 && threads <= kMostThreads)
            return int(threads);
    }
    int cores = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
    if (cores <= 0)
        cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMostThreads);
}

TreeScan::TreeScan(PackageList& list, int threads) : list(list), threads(threads) {}

TreeScan::~TreeScan()
{
    EndWorkers();
    if (!hadWorkers)
        return;
    // What the workers took from the heap for their steps (the slots'
    // logs, the records' buffers) is free now, but lies in the heaps of
    // their threads, which keep it resident for threads to come: the rows
    // took as much more a row as a worker's share of the tree, different in
    // every scan. It goes back to the system once the scan is over.
    slots = {};
    malloc_trim(0);
}

status_t TreeScan::Walk(BDirectory& packagesDir, status_t& scanResult)
{
    status_t walk = ScanLevel(packagesDir, 0);
    Finish();
    scanResult = result;
    return walk;
}

TreeScan::Names TreeScan::Place::List() const
{
    Names list;
    for (int level = 0; level < PackageList::kLevelCount; level++)
        list[level] = names[level];
    return list;
}

void TreeScan::Slot::Keep(const Place& place)
{
    names.clear();
    for (const char* name : place.names)
        names.append(name, strlen(name) + 1);
}

TreeScan::Names TreeScan::Slot::List() const
{
    Names list;
    const char* name = names.c_str();
    for (int level = 0; level < PackageList::kLevelCount; level++) {
        list[level] = name;
        name += strlen(name) + 1;
    }
    return list;
}

TreeScan::Slot::Part& TreeScan::Slot::Add(Part::Kind kind)
{
    Part& part = parts.emplace_back();
    part.kind = kind;
    part.begin = log.size();
    return part;
}

status_t TreeScan::ScanLevel(BDirectory& directory, int level)
{
    char* name = place.names[level];
    BEntry entry;
    status_t walk = B_OK;
    while (result == B_OK && !stopped && (walk = directory.GetNextEntry(&entry)) == B_OK) {
        status_t status = entry.GetName(name);
        if (status != B_OK) {
            char line[128];
            snprintf(line, sizeof line, "ERROR: PackageList::Init() cannot read %s (%d)\n",
                     kLevels[level].nameText, int(status));
            Stop(line, status);
            break;
        }
        if (strcmp(name, "CVS") == 0)
            continue;
        // The names below this level belong to an earlier entry.
        for (int below = level + 1; below < PackageList::kLevelCount; below++)
            place.names[below][0] = '\0';
        if (level == kAppLevel) {
            Application();
            continue;
        }
        // Each directory opens below the one just listed. A sub-category's
        // stays open as long as an application of it is queued.
        BDirectory entryDir;
        BDirectory* opened = &entryDir;
        if (level + 1 == kAppLevel) {
            subCategory = std::make_shared<BDirectory>();
            subCategorySerial++;
            opened = subCategory.get();
        }
        status = opened->SetTo(&directory, name);
        Folder(level, status);
        if (status == B_OK)
            ScanLevel(*opened, level + 1);
        subCategory.reset();
    }
    return walk;
}

void TreeScan::Folder(int level, status_t directoryStatus)
{
    Slot& slot = Push(Slot::Kind::Folder);
    slot.level = level;
    slot.Keep(place);
    Slot::Part& part = slot.Add(Slot::Part::Kind::Folder);
    WriteEntry(LogSink(slot.log), level, place.names[level], directoryStatus,
               [&] { part.rowAt = slot.log.size(); });
    part.end = slot.log.size();
    slot.done = true;
    Publish();
}

void TreeScan::Application()
{
    Slot& slot = Push(Slot::Kind::Application);
    slot.level = kAppLevel;
    slot.Keep(place);
    slot.subCategory = subCategory;
    slot.subCategorySerial = subCategorySerial;
    Publish();
}

void TreeScan::Stop(const char* text, status_t status)
{
    stopped = true;
    Slot& slot = Push(Slot::Kind::Stop);
    Slot::Part& part = slot.Add(Slot::Part::Kind::Stop);
    slot.log = text;
    part.rowAt = part.end = slot.log.size();
    part.stop = status;
    slot.done = true;
    Publish();
}

TreeScan::Slot& TreeScan::Push(Slot::Kind kind)
{
    if (slots.empty()) {
        slots.resize(threads > 1 ? size_t(threads) * kSlotsPerThread : 1);
        for (Slot& slot : slots) {
            slot.log.reserve(kSlotLogRoom);
            slot.parts.reserve(kSlotParts);
            slot.names.reserve(kSlotNameRoom);
        }
    }
    // A full queue: the oldest steps go to the list first. Without workers
    // this is where the scanning thread reads each application, as the
    // walk queues the step after it.
    while (tail - head == slots.size())
        Deliver(true);
    Slot& slot = slots[tail % slots.size()];
    slot.kind = kind;
    slot.log.clear();
    slot.parts.clear();
    slot.versionNames.clear();
    slot.subCategory.reset();
    slot.done = false;
    return slot;
}

void TreeScan::Publish()
{
    bool application = slots[tail % slots.size()].kind == Slot::Kind::Application;
    bool wake;
    {
        std::lock_guard lock(mutex);
        tail++;
        // A worker that sleeps is woken for a few applications at once, not
        // for each: the scanning thread would otherwise pay a wake-up for
        // every one while the workers keep up with the walk. What is left
        // unclaimed meanwhile, the scanning thread reads itself when it has
        // to wait.
        wake =
            sleeping > 0 && tail - std::max(claim, head) >=
                                std::max(kLeastWakeBatch, uint64_t(slots.size()) / kWakeBatchShare);
    }
    if (application) {
        // The workers start with the first applications: a tree without
        // any starts none. The scanning thread reads applications too
        // while it waits for one.
        if (workers.size() + 1 < size_t(threads)) {
            try {
                workers.emplace_back([this] { Work(); });
                hadWorkers = true;
            } catch (const std::system_error&) {
                // The system gives no more threads: the scan goes on with
                // those it has, the scanning thread's own at least.
                threads = int(workers.size()) + 1;
            }
        }
        if (wake)
            work.notify_one();
    }
    Deliver(false);
}

void TreeScan::Deliver(bool wait)
{
    std::unique_lock lock(mutex);
    bool delivered = false;
    while (head < tail && result == B_OK) {
        Slot& slot = slots[head % slots.size()];
        if (!slot.done) {
            if (!wait || delivered)
                return;
            uint64_t index;
            if (Claim(index)) {
                lock.unlock();
                Run(index, scanReader);
                lock.lock();
            } else {
                done.wait(lock);
            }
            continue;
        }
        lock.unlock();
        DeliverSlot(slot);
        // The sub-category goes with its last application delivered, on
        // the thread that opened it.
        slot.subCategory.reset();
        lock.lock();
        head++;
        delivered = true;
    }
}

void TreeScan::DeliverSlot(Slot& slot)
{
    Names names = slot.List();
    // The application row shows the display name of the last version
    // delivered beneath it.
    PackageListItem* appRow = nullptr;
    const char* displayName = nullptr;
    for (const Slot::Part& part : slot.parts) {
        fwrite(slot.log.data() + part.begin, 1, part.rowAt - part.begin, stdout);
        if (part.kind == Slot::Part::Kind::Folder) {
            PackageListItem* row = AddFolderRow(slot.level, names);
            if (slot.kind == Slot::Kind::Application)
                appRow = row;
        } else if (part.kind == Slot::Part::Kind::Version && part.record.hasRow) {
            names[PackageList::kVersionLevel] = slot.versionNames.c_str() + part.nameAt;
            AddVersionRow(names, part.record);
            displayName = part.record.displayName;
        }
        fwrite(slot.log.data() + part.rowAt, 1, part.end - part.rowAt, stdout);
        if (part.kind == Slot::Part::Kind::Version)
            result = part.record.status;
        else if (part.kind == Slot::Part::Kind::Stop)
            result = part.stop;
        if (result != B_OK)
            break;
    }
    if (appRow && displayName) {
        copyText(appRow->name, displayName);
        appRow->SetColumnContent(2, appRow->name, true, false);
    }
}

void TreeScan::Finish()
{
    if (slots.empty())
        return;
    while (head < tail && result == B_OK)
        Deliver(true);
    // After a failure what was queued behind it is dropped.
    EndWorkers();
    for (Slot& slot : slots)
        slot.subCategory.reset();
    head = tail;
}

PackageListItem* TreeScan::AddFolderRow(int level, const Names& names)
{
    auto* row = new PackageListItem(uint32(level), true, false, list.folderIcon, names[level],
                                    names[0], names[1], names[2], "", "", "", "", "", 0, 0, 0, 0);
    list.AddItem(row);
    return row;
}

void TreeScan::AddVersionRow(const Names& names, const VersionRecord& record)
{
    auto* row = new PackageListItem(
        PackageList::kVersionLevel, false, false, list.paperIcon, names[3], names[0], names[1],
        names[2], names[3], record.states[0], record.states[1], record.states[2], record.license, 1,
        record.canRevert[0], record.canRevert[1], record.canRevert[2]);
    list.AddItem(row);
}

void TreeScan::Work()
{
    // The worker opens and closes only descriptors of its own: with a
    // table of its own it does not wait for the other threads' opens.
    Reader reader;
    reader.ownTable = vorn::TakeOwnDescriptorTable();
    std::unique_lock lock(mutex);
    for (;;) {
        uint64_t index;
        if (Claim(index)) {
            lock.unlock();
            Run(index, reader);
            lock.lock();
            continue;
        }
        if (quit)
            return;
        sleeping++;
        work.wait(lock);
        sleeping--;
    }
}

bool TreeScan::Claim(uint64_t& index)
{
    claim = std::max(claim, head);
    while (claim < tail && slots[claim % slots.size()].kind != Slot::Kind::Application)
        claim++;
    if (claim >= tail)
        return false;
    index = claim++;
    return true;
}

void TreeScan::Run(uint64_t index, Reader& reader)
{
    Slot& slot = slots[index % slots.size()];
    ReadApplication(slot, reader);
    {
        std::lock_guard lock(mutex);
        slot.done = true;
    }
    done.notify_one();
}

void TreeScan::ReadApplication(Slot& slot, Reader& reader)
{
    Names names = slot.List();
    // The application's directory opens below its sub-category's. A thread
    // with a table of its own cannot use the scanning thread's descriptor
    // and opens the sub-category by its path once, which the volume
    // resolves as the walk did.
    const BDirectory* subCategory = slot.subCategory.get();
    if (reader.ownTable) {
        if (!reader.subCategory || reader.serial != slot.subCategorySerial) {
            reader.subCategory = std::make_unique<BDirectory>(slot.subCategory->Path());
            reader.serial = slot.subCategorySerial;
        }
        subCategory = reader.subCategory.get();
    }
    AppFolders app(names[0], names[1], names[2]);
    status_t status = app.packages.SetTo(subCategory, names[2]);
    Slot::Part& folder = slot.Add(Slot::Part::Kind::Folder);
    WriteEntry(LogSink(slot.log), kAppLevel, names[2], status,
               [&] { folder.rowAt = slot.log.size(); });
    folder.end = slot.log.size();
    if (status != B_OK)
        return;

    BEntry entry;
    char name[B_FILE_NAME_LENGTH];
    while (app.packages.GetNextEntry(&entry) == B_OK) {
        status = entry.GetName(name);
        if (status != B_OK) {
            Slot::Part& stop = slot.Add(Slot::Part::Kind::Stop);
            LogSink(slot.log).Format("ERROR: PackageList::Init() cannot read %s (%d)\n",
                                     kLevels[PackageList::kVersionLevel].nameText, int(status));
            stop.rowAt = stop.end = slot.log.size();
            stop.stop = status;
            return;
        }
        if (strcmp(name, "CVS") == 0)
            continue;
        Slot::Part& version = slot.Add(Slot::Part::Kind::Version);
        version.nameAt = slot.versionNames.size();
        slot.versionNames.append(name, strlen(name) + 1);
        names[PackageList::kVersionLevel] = name;
        version.rowAt = slot.log.size();
        ProbeVersion(names, app, slot.log, version.rowAt, version.record);
        version.end = slot.log.size();
        // The scan ends at a version that fails: nothing after it is
        // written.
        if (version.record.status != B_OK)
            return;
    }
}

void TreeScan::EndWorkers()
{
    // No application queued is taken any more; one a worker is reading is
    // finished first.
    {
        std::lock_guard lock(mutex);
        quit = true;
        claim = tail;
    }
    work.notify_all();
    for (std::thread& worker : workers)
        worker.join();
    workers.clear();
}
