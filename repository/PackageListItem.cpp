// PackageListItem: the row's texts and cells, and their order by version.
#include "PackageListItem.h"

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <unordered_map>

#include <Looper.h>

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

    // Only the cells that show something are set: an empty text shows and
    // reads as a cell never set does, and each cell set makes the row's
    // block of cells anew.
    SetColumnContent(1, icon, 2.0, false, false);
    auto setText = [this](int32 column, const char* text) {
        if (text[0])
            SetColumnContent(column, text, true, false);
    };
    setText(2, this->name);
    for (const ComponentInfo& component : PACKAGE_COMPONENT_TABLE)
        setText(component.column, this->*component.rowState);
    setText(6, this->licenseText);
}

PackageListItem::~PackageListItem()
{
    fputs("Destroying Object: PackageListItem\n", stdout);
}

namespace {

constexpr char kCompareHead[] = "running PackageListItem::CompareItems()\n\t";
constexpr size_t kHeadLength = sizeof kCompareHead - 1;

// Large blocks: a write of a megabyte to a file costs the kernel much less
// a byte than the stream's blocks of 64 KB, and a sort logs megabytes.
constexpr size_t kComparisonBlock = size_t(1) << 20;
// The most that waits for the writer, gathered lines and comparisons (8
// bytes each) alike: some 50 clicks on a header at 300,000 versions, where
// one logs 600,000 comparisons (30 MB of lines), more than a disk takes in
// while they are made.
constexpr size_t kMostWaiting = size_t(256) << 20;

// The longest line: the head and two texts of 255 bytes with their ends.
constexpr size_t kLongestLine = kHeadLength + 2 * (PACKAGELISTITEM_TEXT_LENGTH - 1) + 2;

// The gathering comparison log of this thread, if any.
thread_local PackageListItem::ComparisonLog* gathering = nullptr;

// Puts one comparison's line together at out; returns its end.
char* PutLine(char* out, std::string_view first, std::string_view second)
{
    memcpy(out, kCompareHead, kHeadLength);
    char* at = out + kHeadLength;
    memcpy(at, first.data(), first.size());
    at += first.size();
    *at++ = '\n';
    *at++ = '\t';
    memcpy(at, second.data(), second.size());
    at += second.size();
    *at++ = '\n';
    return at;
}

// The version texts the sort keys name, each once, numbered in the order
// first seen. Texts are kept for the life of the program (a tree's
// versions have few texts), so a number handed to the writer stays good
// whatever rows go meanwhile.
class VersionTexts
{
public:
    uint32 Number(std::string_view text)
    {
        std::lock_guard guard(mutex);
        auto found = numbers.find(text);
        if (found != numbers.end())
            return found->second;
        const std::string& kept = texts.emplace_back(text);
        uint32 number = uint32(texts.size() - 1);
        numbers.emplace(kept, number);
        return number;
    }

    // The texts so far; the strings stay where they are.
    std::vector<std::string_view> Texts()
    {
        std::lock_guard guard(mutex);
        return std::vector<std::string_view>(texts.begin(), texts.end());
    }

private:
    std::mutex mutex;
    std::deque<std::string> texts;
    std::unordered_map<std::string_view, uint32> numbers;
};

VersionTexts& TheVersionTexts()
{
    // Never destroyed: the writer may read it while the program ends.
    static auto* texts = new VersionTexts;
    return *texts;
}

// The thread that writes the comparison logs handed to it, gathered lines
// and comparisons, one after another in their order. It takes stdout when
// a log starts and keeps it until every log has ended and all it was
// handed is written.
class LogWriter
{
public:
    static LogWriter& Get()
    {
        // Never destroyed, and its thread never joined: at exit it is
        // waited for (Drain), then left to end with the process.
        static LogWriter* writer = [] {
            auto* made = new LogWriter;
            std::thread([made] { made->Run(); }).detach();
            std::atexit([] { Get().Drain(); });
            return made;
        }();
        return *writer;
    }

    // A log starts: stdout is the writer's from now until it is done.
    void Begin()
    {
        std::unique_lock lock(mutex);
        open++;
        changed.notify_all();
        changed.wait(lock, [this] { return holding && !releasing; });
    }

    void End()
    {
        std::lock_guard lock(mutex);
        open--;
        changed.notify_all();
    }

    void Hand(std::unique_ptr<char[]> bytes, size_t length)
    {
        Job job;
        job.bytes = std::move(bytes);
        job.length = length;
        Hand(std::move(job), length);
    }

    void Hand(std::vector<uint64>&& pairs)
    {
        Job job;
        size_t size = pairs.size() * sizeof(uint64);
        job.pairs = std::move(pairs);
        Hand(std::move(job), size);
    }

private:
    struct Job
    {
        std::unique_ptr<char[]> bytes;
        size_t length = 0;
        std::vector<uint64> pairs;
    };

    void Hand(Job&& job, size_t size)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting == 0 || waiting + size <= kMostWaiting; });
        waiting += size;
        jobs.push_back(std::move(job));
        changed.notify_all();
    }

    // Waits until nothing is left to write and stdout is let go (or, with
    // a log still open, kept by it).
    void Drain()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return jobs.empty() && (!holding || open > 0); });
    }

    void Run()
    {
        std::unique_ptr<char[]> out = std::make_unique_for_overwrite<char[]>(kComparisonBlock);
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return !jobs.empty() || open > 0 || holding; });
            if (!holding) {
                // Said before the lock is taken: a looper that finds stdout
                // held meanwhile does not wait for it, and what it wrote
                // before is flushed with the log.
                vorn::SetBackgroundLogWriter(true);
                lock.unlock();
                flockfile(stdout);
                lock.lock();
                holding = true;
                changed.notify_all();
                continue;
            }
            if (jobs.empty()) {
                if (open > 0) {
                    changed.wait(lock, [this] { return !jobs.empty() || open == 0; });
                    continue;
                }
                // Flushed while still held, which may wait for the disk: a
                // log that begins meanwhile goes on as if nothing ended.
                if (!flushed) {
                    lock.unlock();
                    fflush_unlocked(stdout);
                    lock.lock();
                    flushed = true;
                    continue;
                }
                // A log that begins while stdout is let go waits until it
                // is taken again: what is written before then would come
                // first.
                releasing = true;
                lock.unlock();
                vorn::SetBackgroundLogWriter(false);
                funlockfile(stdout);
                lock.lock();
                holding = false;
                releasing = false;
                flushed = false;
                changed.notify_all();
                continue;
            }
            Job job = std::move(jobs.front());
            jobs.pop_front();
            flushed = false;
            lock.unlock();
            if (job.bytes) {
                fwrite_unlocked(job.bytes.get(), 1, job.length, stdout);
            } else {
                WriteLines(job.pairs, out.get());
            }
            size_t size = job.bytes ? job.length : job.pairs.size() * sizeof(uint64);
            job = Job();
            lock.lock();
            waiting -= size;
            changed.notify_all();
        }
    }

    // The lines of the comparisons, put together in out and written a
    // block at a time.
    static void WriteLines(const std::vector<uint64>& pairs, char* out)
    {
        std::vector<std::string_view> texts = TheVersionTexts().Texts();
        size_t used = 0;
        for (uint64 pair : pairs) {
            std::string_view first = texts[size_t(pair >> 32)];
            std::string_view second = texts[size_t(pair & 0xffffffff)];
            if (used + kLongestLine > kComparisonBlock) {
                fwrite_unlocked(out, 1, used, stdout);
                used = 0;
            }
            used = size_t(PutLine(out + used, first, second) - out);
        }
        fwrite_unlocked(out, 1, used, stdout);
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    // What the jobs hold, in bytes.
    size_t waiting = 0;
    // Logs begun and not ended, on any thread.
    int open = 0;
    // Whether the writer holds stdout, whether it has flushed it since its
    // last job, and whether it is letting it go.
    bool holding = false;
    bool flushed = false;
    bool releasing = false;
};

} // namespace

PackageListItem::ComparisonLog::ComparisonLog()
{
    if (gathering)
        return;
    LogWriter::Get().Begin();
    active = true;
    gathering = this;
}

PackageListItem::ComparisonLog::~ComparisonLog()
{
    if (!active)
        return;
    HandOn();
    gathering = nullptr;
    LogWriter::Get().End();
}

char* PackageListItem::ComparisonLog::Reserve(size_t length)
{
    if (used + length > kComparisonBlock)
        HandOn();
    if (!block)
        block = std::make_unique_for_overwrite<char[]>(kComparisonBlock);
    char* at = block.get() + used;
    used += length;
    return at;
}

void PackageListItem::ComparisonLog::HandOn()
{
    if (used > 0)
        LogWriter::Get().Hand(std::move(block), used);
    block.reset();
    used = 0;
}

void PackageListItem::ComparisonLog::HandOn(std::vector<uint64>&& pairs)
{
    HandOn();
    LogWriter::Get().Hand(std::move(pairs));
}

namespace {

// Rows of other kinds read as the empty version. The type is compared
// rather than cast to: a sort makes a quarter of a million comparisons.
const PackageListItem* AsPackageRow(const CLVListItem* row)
{
    return row && typeid(*row) == typeid(PackageListItem) ? static_cast<const PackageListItem*>(row)
                                                          : nullptr;
}

} // namespace

uint64 PackageListItem::SortKey(const CLVListItem* row)
{
    const PackageListItem* item = AsPackageRow(row);
    const char* text = item ? item->version : "";
    VersionKey key = item ? item->versionKey : ReadVersionKey("");
    // Each of the five values lies in -1 to 10: four bits each, the first
    // place highest, read as one number that grows with the version. The
    // newest comes first, so the order is that number turned round.
    uint32 value = 0;
    for (int place : key.values)
        value = value << 4 | uint32(place + 1);
    uint32 order = 0xfffff - value;
    uint32 number = TheVersionTexts().Number(
        std::string_view(text, strnlen(text, PACKAGELISTITEM_TEXT_LENGTH - 1)));
    return uint64(order) << 32 | number;
}

void PackageListItem::Compared(std::vector<uint64>&& pairs)
{
    if (gathering) {
        gathering->HandOn(std::move(pairs));
        return;
    }
    std::vector<std::string_view> texts = TheVersionTexts().Texts();
    char line[kLongestLine];
    for (uint64 pair : pairs) {
        char* end = PutLine(line, texts[size_t(pair >> 32)], texts[size_t(pair & 0xffffffff)]);
        fwrite(line, 1, size_t(end - line), stdout);
    }
}

int PackageListItem::CompareItems(const CLVListItem* a, const CLVListItem* b, int32)
{
    const PackageListItem* first = AsPackageRow(a);
    const PackageListItem* second = AsPackageRow(b);
    const char* firstVersion = first ? first->version : "";
    const char* secondVersion = second ? second->version : "";
    // A sort logs every comparison: the line is put together in place,
    // with no format to read, in the sort's block or else written in one
    // call.
    std::string_view firstText(firstVersion,
                               strnlen(firstVersion, PACKAGELISTITEM_TEXT_LENGTH - 1));
    std::string_view secondText(secondVersion,
                                strnlen(secondVersion, PACKAGELISTITEM_TEXT_LENGTH - 1));
    size_t length = kHeadLength + firstText.size() + secondText.size() + 3;
    char line[kLongestLine];
    char* out = gathering ? gathering->Reserve(length) : line;
    PutLine(out, firstText, secondText);
    if (!gathering)
        fwrite(line, 1, length, stdout);
    static const VersionKey kEmpty = ReadVersionKey("");
    return CompareVersionKeys(first ? first->versionKey : kEmpty,
                              second ? second->versionKey : kEmpty);
}
