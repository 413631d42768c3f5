// The kits' table of image handles: a handle is the index of an entry, a freed entry is taken again by the next image
// stored, and a handle of no image, freed or never given, finds nothing. Each kit keeps its own kind of image in it.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

template <class Item>
struct KitHandleTable {
    using Stored = Item;
    struct Entry {
        bool used = false;
        Item item{};
    };
    std::vector<Entry> entries;
};

// The item in the first free entry; its handle. Its type comes from the table alone, so a kit may hand in what
// converts to it (new pixels, kept as pixels that no longer change).
template <class Item>
int kit_handle_store(KitHandleTable<Item>& table, typename KitHandleTable<Item>::Stored item) {
    for (size_t i = 0; i < table.entries.size(); i++) {
        if (!table.entries[i].used) {
            table.entries[i] = {true, std::move(item)};
            return int(i);
        }
    }
    table.entries.push_back({true, std::move(item)});
    return int(table.entries.size() - 1);
}

// nullptr for a handle that names no stored item.
template <class Item>
Item* kit_handle_at(KitHandleTable<Item>& table, int handle) {
    if (handle < 0 || handle >= int(table.entries.size()) || !table.entries[handle].used) return nullptr;
    return &table.entries[handle].item;
}

// The item goes at once (its pixels with it); false for a handle that names none.
template <class Item>
bool kit_handle_free(KitHandleTable<Item>& table, int handle) {
    if (!kit_handle_at(table, handle)) return false;
    table.entries[handle] = {};
    return true;
}
