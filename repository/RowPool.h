// Memory for objects of one size, the package list's rows, kept apart from
// the rest of the heap: blocks of 1 MiB from the system, each cut into
// slots, and a block given back as soon as its last slot is freed. A list
// emptied and scanned again so takes the same memory again, whatever else
// the heap held meanwhile, and an empty list holds none.
#pragma once

#include <cstddef>
#include <mutex>

class RowPool
{
public:
    // Slots of the given size; sizes of more than a quarter of a block are
    // not pooled.
    explicit RowPool(size_t size);
    ~RowPool() = default;
    RowPool(const RowPool&) = delete;
    RowPool& operator=(const RowPool&) = delete;

    // A slot, or a plain allocation when the pool does not serve that
    // size; throws std::bad_alloc as operator new does.
    void* Allocate(size_t size);
    // Takes back what Allocate gave for the same size.
    void Free(void* slot, size_t size);

    // Blocks taken from the system and not given back.
    size_t CountBlocks() const;
    // Whether slots come from blocks: not for large sizes, nor in builds
    // that check every allocation.
    bool Pooled() const { return slotsPerBlock != 0; }

private:
    struct Block;

    Block* NewBlock();
    // Whether a size is the pool's to give.
    bool Serves(size_t size) const;

    mutable std::mutex lock;
    const size_t slotSize;
    const size_t slotsPerBlock;
    // Blocks with a free slot, most recently freed into first.
    Block* partial = nullptr;
    size_t blocks = 0;
};
