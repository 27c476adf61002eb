// PackageListItem: the row's texts and cells, and their order by version.
#include "PackageListItem.h"

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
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

// The thread that writes a sort's full blocks, one at a time and in their
// order, while the sort fills the other block. stdout stays locked by the
// sorting thread, which writes nothing else meanwhile, so the writer uses
// the stream unlocked.
struct PackageListItem::ComparisonLog::Writer
{
    std::unique_ptr<char[]> blocks[2];
    int filling = 0;
    std::mutex mutex;
    std::condition_variable changed;
    const char* pending = nullptr;
    size_t pendingLength = 0;
    bool done = false;
    std::thread thread;

    void Run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return pending || done; });
            if (!pending)
                return;
            const char* bytes = pending;
            size_t length = pendingLength;
            lock.unlock();
            fwrite_unlocked(bytes, 1, length, stdout);
            lock.lock();
            pending = nullptr;
            changed.notify_all();
        }
    }

    // Waits until the block handed on before is written, then hands on
    // this one.
    void Write(const char* bytes, size_t length)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !pending; });
        pending = bytes;
        pendingLength = length;
        changed.notify_all();
    }

    void End()
    {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return !pending; });
            done = true;
            changed.notify_all();
        }
        thread.join();
    }
};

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
    if (writer) {
        // The block is one of the writer's, which go with it.
        writer->Write(block, used);
        writer->End();
    } else {
        fwrite_unlocked(block, 1, used, stdout);
        delete[] block;
    }
    gathering = nullptr;
    funlockfile(stdout);
}

char* PackageListItem::ComparisonLog::Reserve(size_t length)
{
    if (used + length > kComparisonBlock)
        HandOn();
    char* at = block + used;
    used += length;
    return at;
}

void PackageListItem::ComparisonLog::HandOn()
{
    if (!writer) {
        auto starting = std::make_unique<Writer>();
        try {
            starting->thread = std::thread([writing = starting.get()] { writing->Run(); });
        } catch (const std::system_error&) {
            // No thread to be had: the block is written here.
            fwrite_unlocked(block, 1, used, stdout);
            used = 0;
            return;
        }
        // The block being filled goes to the writer, and its place is
        // taken by the writer's two blocks in turn.
        starting->blocks[0].reset(block);
        starting->blocks[1] = std::make_unique_for_overwrite<char[]>(kComparisonBlock);
        writer = std::move(starting);
    }
    writer->Write(block, used);
    writer->filling = 1 - writer->filling;
    block = writer->blocks[writer->filling].get();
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
