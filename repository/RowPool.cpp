// RowPool: slots in blocks aligned to their size, so a slot's block is
// found from its address alone.
#include "RowPool.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace {

// Large enough that a million rows take a few thousand mappings, far from
// the system's limit; a block's pages are touched only as its slots are
// handed out, so its unused end takes no memory.
constexpr size_t kBlockSize = 1024 * 1024;

// Builds that check every allocation (AddressSanitizer) get rows from
// operator new, so that their use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

} // namespace

struct RowPool::Block
{
    Block* previous;
    Block* next;
    // Freed slots, each holding the next one's address.
    void* freed;
    // Slots in use, and slots never handed out yet (the block's end).
    size_t used;
    size_t untouched;
};

namespace {

// Slots, and the header before them, keep operator new's alignment.
constexpr size_t Aligned(size_t size)
{
    return (size + 15) / 16 * 16;
}

constexpr size_t kHeader = Aligned(sizeof(void*) * 5);

} // namespace

RowPool::RowPool(size_t size)
    : slotSize(Aligned(size)),
      slotsPerBlock(kPooled && slotSize <= kBlockSize / 4 ? (kBlockSize - kHeader) / slotSize : 0)
{
    static_assert(sizeof(Block) <= kHeader);
}

RowPool::Block* RowPool::NewBlock()
{
    // Twice the size, then the unaligned ends given back: mmap aligns to
    // pages only.
    void* area =
        mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<char*>(area);
    size_t misalignment = reinterpret_cast<uintptr_t>(start) & (kBlockSize - 1);
    char* aligned = misalignment ? start + (kBlockSize - misalignment) : start;
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    if (char* end = start + 2 * kBlockSize; end > aligned + kBlockSize)
        munmap(aligned + kBlockSize, size_t(end - aligned - kBlockSize));
    // Huge pages would make the whole block resident at once.
    madvise(aligned, kBlockSize, MADV_NOHUGEPAGE);
    auto* block = reinterpret_cast<Block*>(aligned);
    *block = Block{nullptr, nullptr, nullptr, 0, slotsPerBlock};
    blocks++;
    return block;
}

void* RowPool::Allocate(size_t size)
{
    if (!Serves(size))
        return ::operator new(size);
    std::lock_guard guard(lock);
    if (!partial) {
        partial = NewBlock();
        if (!partial)
            throw std::bad_alloc();
    }
    Block* block = partial;
    void* slot;
    if (block->freed) {
        slot = block->freed;
        block->freed = *static_cast<void**>(slot);
    } else {
        size_t index = slotsPerBlock - block->untouched--;
        slot = reinterpret_cast<char*>(block) + kHeader + index * slotSize;
    }
    block->used++;
    if (!block->freed && block->untouched == 0) {
        // Full: out of the list until a slot is freed.
        partial = block->next;
        if (partial)
            partial->previous = nullptr;
        block->next = nullptr;
    }
    return slot;
}

void RowPool::Free(void* slot, size_t size)
{
    if (!slot)
        return;
    if (!Serves(size)) {
        ::operator delete(slot);
        return;
    }
    std::lock_guard guard(lock);
    // The block starts at the slot's address rounded down to the block size.
    char* at = static_cast<char*>(slot);
    auto* block =
        reinterpret_cast<Block*>(at - (reinterpret_cast<uintptr_t>(at) & (kBlockSize - 1)));
    bool wasFull = !block->freed && block->untouched == 0;
    *static_cast<void**>(slot) = block->freed;
    block->freed = slot;
    block->used--;
    if (wasFull) {
        block->previous = nullptr;
        block->next = partial;
        if (partial)
            partial->previous = block;
        partial = block;
    }
    if (block->used == 0) {
        if (block->previous)
            block->previous->next = block->next;
        else
            partial = block->next;
        if (block->next)
            block->next->previous = block->previous;
        munmap(block, kBlockSize);
        blocks--;
    }
}

bool RowPool::Serves(size_t size) const
{
    return Pooled() && Aligned(size) == slotSize;
}

size_t RowPool::CountBlocks() const
{
    std::lock_guard guard(lock);
    return blocks;
}
