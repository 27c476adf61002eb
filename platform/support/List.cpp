// BList on top of std::vector, growing in blocks.
#include <List.h>

#include <algorithm>

// Keeps pointers in a vector and reserves room a block at a time when appending. Positions are
// checked before use, and a bad one gives false or null.
BList::BList(int32 blockSize) : blockSize(blockSize > 0 ? blockSize : 1)
{
    // Needs this->, as the plain name is the unclamped parameter, which may be negative.
    items.reserve(size_t(this->blockSize));
}

bool BList::AddItem(void* item)
{
    // With blocks of 20, the 21st item raises the reserve to 40.
    if (items.size() == items.capacity())
        items.reserve(items.size() + size_t(blockSize));
    items.push_back(item);
    return true;
}

bool BList::AddItem(void* item, int32 index)
{
    if (index < 0 || size_t(index) > items.size())
        return false;
    items.insert(items.begin() + index, item);
    return true;
}

void* BList::ItemAt(int32 index) const
{
    if (index < 0 || size_t(index) >= items.size())
        return nullptr;
    return items[size_t(index)];
}

void* BList::RemoveItem(int32 index)
{
    if (index < 0 || size_t(index) >= items.size())
        return nullptr;
    // Fetched before the erase, which shifts later items down by one.
    void* item = items[size_t(index)];
    items.erase(items.begin() + index);
    return item;
}

bool BList::RemoveItem(void* item)
{
    // Only the first of several equal pointers is removed.
    int32 index = IndexOf(item);
    if (index < 0)
        return false;
    RemoveItem(index);
    return true;
}

int32 BList::IndexOf(void* item) const
{
    auto at = std::find(items.begin(), items.end(), item);
    return at == items.end() ? -1 : int32(at - items.begin());
}
