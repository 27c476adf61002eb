// TreeScan: the walk of the four levels, the probe of one version directory,
// and the queue that hands both to the list in the order of the tree.
#include "TreeScan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <sched.h>

#include <Directory.h>
#include <Entry.h>

#include "LogSink.h"
#include "PackageListItem.h"
#include "utilfuncs.h"

namespace {

constexpr int kMostThreads = 16;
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
        if (level == PackageList::kVersionLevel) {
            Version();
            continue;
        }
        // Each directory opens below the one just listed. An application's
        // directory stays open, with its other folders, as long as a
        // version of it is queued.
        BDirectory entryDir;
        BDirectory* opened = &entryDir;
        if (level + 1 == PackageList::kVersionLevel) {
            app = std::make_shared<AppFolders>(place.names[0], place.names[1], name);
            opened = &app->packages;
        }
        status = opened->SetTo(&directory, name);
        Folder(level, status);
        if (status == B_OK)
            ScanLevel(*opened, level + 1);
        app.reset();
    }
    return walk;
}

void TreeScan::Folder(int level, status_t directoryStatus)
{
    Slot& slot = Push(Slot::Kind::Folder);
    slot.level = level;
    slot.Keep(place);
    WriteEntry(LogSink(slot.log), level, place.names[level], directoryStatus,
               [&slot] { slot.rowAt = slot.log.size(); });
    Publish();
}

void TreeScan::Version()
{
    Slot& slot = Push(Slot::Kind::Version);
    slot.Keep(place);
    slot.app = app;
    Publish();
}

void TreeScan::Stop(const char* text, status_t status)
{
    stopped = true;
    Slot& slot = Push(Slot::Kind::Stop);
    slot.log = text;
    slot.rowAt = slot.log.size();
    slot.stop = status;
    Publish();
}

TreeScan::Slot& TreeScan::Push(Slot::Kind kind)
{
    if (slots.empty())
        slots.resize(threads > 1 ? size_t(threads) * kSlotsPerThread : 1);
    // A full queue: the oldest steps go to the list first. Without workers
    // this is where the scanning thread reads each version, as the walk
    // queues the step after it.
    while (tail - head == slots.size())
        Deliver(true);
    Slot& slot = slots[tail % slots.size()];
    slot.kind = kind;
    slot.log.clear();
    slot.rowAt = 0;
    slot.stop = B_OK;
    slot.record = VersionRecord();
    slot.app.reset();
    slot.done = false;
    return slot;
}

void TreeScan::Publish()
{
    bool version = slots[tail % slots.size()].kind == Slot::Kind::Version;
    bool wake;
    {
        std::lock_guard lock(mutex);
        tail++;
        // A worker that sleeps is woken for a few versions at once, not for
        // each: the scanning thread would otherwise pay a wake-up for every
        // version while the workers keep up with the walk. What is left
        // unclaimed meanwhile, the scanning thread reads itself when it has
        // to wait.
        wake =
            sleeping > 0 && tail - std::max(claim, head) >=
                                std::max(kLeastWakeBatch, uint64_t(slots.size()) / kWakeBatchShare);
    }
    if (version) {
        // The workers start with the first versions: a tree without any
        // starts none. The scanning thread reads versions too while it
        // waits for one.
        if (workers.size() + 1 < size_t(threads)) {
            try {
                workers.emplace_back([this] { Work(); });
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
        if (slot.kind == Slot::Kind::Version && !slot.done) {
            if (!wait || delivered)
                return;
            uint64_t index;
            if (Claim(index)) {
                lock.unlock();
                Run(index);
                lock.lock();
            } else {
                done.wait(lock);
            }
            continue;
        }
        lock.unlock();
        fwrite(slot.log.data(), 1, slot.rowAt, stdout);
        if (slot.kind == Slot::Kind::Folder)
            AddFolderRow(slot.level, slot.List());
        else if (slot.kind == Slot::Kind::Version && slot.record.hasRow)
            AddVersionRow(slot.List(), slot.record);
        fwrite(slot.log.data() + slot.rowAt, 1, slot.log.size() - slot.rowAt, stdout);
        if (slot.kind == Slot::Kind::Version)
            result = slot.record.status;
        else if (slot.kind == Slot::Kind::Stop)
            result = slot.stop;
        // The application's folders go with its last version delivered.
        slot.app.reset();
        lock.lock();
        head++;
        delivered = true;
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
    head = tail;
}

void TreeScan::AddFolderRow(int level, const Names& names)
{
    list.AddItem(new PackageListItem(uint32(level), true, false, list.folderIcon, names[level],
                                     names[0], names[1], names[2], "", "", "", "", "", 0, 0, 0, 0));
}

void TreeScan::AddVersionRow(const Names& names, const VersionRecord& record)
{
    auto* row = new PackageListItem(
        PackageList::kVersionLevel, false, false, list.paperIcon, names[3], names[0], names[1],
        names[2], names[3], record.states[0], record.states[1], record.states[2], record.license, 1,
        record.canRevert[0], record.canRevert[1], record.canRevert[2]);
    list.AddItem(row);
    // The application row shows the display name of the last version
    // scanned beneath it.
    if (auto* appRow = dynamic_cast<PackageListItem*>(list.Superitem(row))) {
        copyText(appRow->name, record.displayName);
        appRow->SetColumnContent(2, appRow->name, true, false);
    }
}

void TreeScan::Work()
{
    std::unique_lock lock(mutex);
    for (;;) {
        uint64_t index;
        if (Claim(index)) {
            lock.unlock();
            Run(index);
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
    while (claim < tail && slots[claim % slots.size()].kind != Slot::Kind::Version)
        claim++;
    if (claim >= tail)
        return false;
    index = claim++;
    return true;
}

void TreeScan::Run(uint64_t index)
{
    Slot& slot = slots[index % slots.size()];
    ProbeVersion(slot.List(), *slot.app, slot.log, slot.rowAt, slot.record);
    {
        std::lock_guard lock(mutex);
        slot.done = true;
    }
    done.notify_one();
}

void TreeScan::EndWorkers()
{
    // No version queued is taken any more; one a worker is reading is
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
