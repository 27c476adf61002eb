// The rows' memory: deleted package list rows give back every byte they
// took from the heap, cells and texts included.
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>
#include <malloc.h>

#include "PackageListItem.h"
#include "TestVolume.h"

namespace {

// The sanitizers' heaps keep freed memory aside and count it apart.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizedHeap = true;
#else
constexpr bool kSanitizedHeap = false;
#endif
#else
constexpr bool kSanitizedHeap = false;
#endif

PackageListItem* VersionRow()
{
    return new PackageListItem(3, false, false, nullptr, "1.0", "c", "s", "a", "1.0", "", "", "",
                               "", 1, 0, 0, 0);
}

TEST(RowMemory, DeletedRowsGiveTheirMemoryBack)
{
    if (kSanitizedHeap)
        GTEST_SKIP() << "this build's heap is the sanitizer's";
    vorn::test::CaptureStdout capture;
    // One row made and deleted first, so that what is made once (the
    // stream's buffer, the first row's statics) is not counted.
    delete VersionRow();
    fflush(stdout);
    size_t before = mallinfo2().uordblks;
    std::vector<PackageListItem*> rows;
    for (int i = 0; i < 1500; i++)
        rows.push_back(VersionRow());
    EXPECT_GT(mallinfo2().uordblks, before + 1500 * sizeof(PackageListItem));
    for (auto* row : rows)
        delete row;
    rows.clear();
    rows.shrink_to_fit();
    fflush(stdout);
    // The heap counts the small chunks its per-thread caches keep as in
    // use: less than one row's size may stay.
    EXPECT_LT(mallinfo2().uordblks, before + sizeof(PackageListItem));
}

} // namespace
