// The rows' pool: slots that never overlap, blocks given back as soon as
// they are empty, other sizes left to operator new, and deleted package
// list rows giving their memory back.
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "PackageListItem.h"
#include "RowPool.h"
#include "TestVolume.h"

namespace {

constexpr size_t kRowSize = sizeof(PackageListItem);

TEST(RowPool, SlotsNeverOverlapAndEmptyBlocksGoBack)
{
    RowPool pool(kRowSize);
    if (!pool.Pooled())
        GTEST_SKIP() << "this build gives rows from operator new";
    // Enough rows for several blocks, each filled with a byte of its own.
    std::vector<unsigned char*> slots;
    for (int i = 0; i < 2000; i++) {
        auto* slot = static_cast<unsigned char*>(pool.Allocate(kRowSize));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(slot) % alignof(std::max_align_t), 0u);
        memset(slot, i % 251, kRowSize);
        slots.push_back(slot);
    }
    EXPECT_GE(pool.CountBlocks(), 5u);
    std::mt19937 random(7);
    std::shuffle(slots.begin(), slots.end(), random);
    // Half freed in no order, then taken again: freed slots are reused.
    std::set<unsigned char*> freed(slots.begin() + 1000, slots.end());
    for (auto* slot : freed)
        pool.Free(slot, kRowSize);
    size_t reused = 0;
    for (size_t i = 1000; i < slots.size(); i++) {
        auto* slot = static_cast<unsigned char*>(pool.Allocate(kRowSize));
        reused += freed.count(slot);
        memset(slot, 0xEE, kRowSize);
        slots[i] = slot;
    }
    EXPECT_EQ(reused, 1000u) << "new slots were taken while freed ones waited";
    std::set<unsigned char*> distinct(slots.begin(), slots.end());
    EXPECT_EQ(distinct.size(), slots.size());
    // The first half kept their bytes through all of it.
    for (size_t i = 0; i < 1000; i++) {
        unsigned char first = slots[i][0];
        EXPECT_TRUE(std::all_of(slots[i], slots[i] + kRowSize,
                                [first](unsigned char c) { return c == first; }))
            << "slot " << i << " was written by another";
    }
    for (auto* slot : slots)
        pool.Free(slot, kRowSize);
    EXPECT_EQ(pool.CountBlocks(), 0u);
}

TEST(RowPool, OtherSizesAreNotPooled)
{
    RowPool pool(kRowSize);
    for (size_t size : {size_t(8), kRowSize + 64, size_t(1) << 20}) {
        void* memory = pool.Allocate(size);
        memset(memory, 1, size);
        EXPECT_EQ(pool.CountBlocks(), 0u) << size;
        pool.Free(memory, size);
    }
    RowPool large(1 << 19);
    EXPECT_FALSE(large.Pooled());
}

TEST(RowPool, DeletedRowsGiveTheirBlocksBack)
{
    if (!RowPool(kRowSize).Pooled())
        GTEST_SKIP() << "this build gives rows from operator new";
    vorn::test::CaptureStdout capture;
    size_t before = PackageListItem::CountPoolBlocks();
    std::vector<PackageListItem*> rows;
    for (int i = 0; i < 1500; i++)
        rows.push_back(new PackageListItem(3, false, false, nullptr, "1.0", "c", "s", "a", "1.0",
                                           "", "", "", "", 1, 0, 0, 0));
    EXPECT_GT(PackageListItem::CountPoolBlocks(), before);
    for (auto* row : rows)
        delete row;
    EXPECT_EQ(PackageListItem::CountPoolBlocks(), before);
}

} // namespace
