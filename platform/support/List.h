// An ordered list of untyped pointers; it owns nothing it holds.
#pragma once

#include <vector>

#include <SupportDefs.h>

// Offers indexed access to a vector of pointers, where lookups compare addresses, not what they
// point to. Null may itself be stored, so a null result doesn't prove the index was out of range.
class BList
{
public:
    explicit BList(int32 blockSize = 20);

    bool AddItem(void* item);
    bool AddItem(void* item, int32 index);
    void* ItemAt(int32 index) const;
    void* FirstItem() const { return ItemAt(0); }
    // On an empty list this asks for index -1 and gets null.
    void* LastItem() const { return ItemAt(CountItems() - 1); }
    void* RemoveItem(int32 index);
    bool RemoveItem(void* item);
    int32 IndexOf(void* item) const;
    bool HasItem(void* item) const { return IndexOf(item) >= 0; }
    int32 CountItems() const { return int32(items.size()); }
    bool IsEmpty() const { return items.empty(); }
    void MakeEmpty() { items.clear(); }

private:
    int32 blockSize;
    std::vector<void*> items;
};
