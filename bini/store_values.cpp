// The value layer of one store: typed get and set by section and key, release and reset.
#include "bini/store.h"

// Keeps each entry's value and type tag in step, and each order list in step with its map. The
// setters share one path: find or create the entry, release what it held, then store the new value
// and its tag. store_get_int only looks up, so a miss or another type yields the default and
// changes nothing.
void release_value(BiniEntry& entry) {
    entry.value = std::monostate{};
    entry.type = value_none;
}

void store_reset(BiniStore& store) {
    store.file_name.clear();
    store.changed.clear();
    store.scramble_key[0] = 0;
    for (auto* section : store.section_order)
        for (auto* entry : section->second.entry_order) release_value(entry->second);
    store.section_order.clear();
    store.sections.clear();
}

static BiniEntry& find_or_add_entry(BiniStore& store, const std::string& section, const std::string& key) {
    auto s = store.sections.try_emplace(section);
    // Only a newly inserted section joins the list, so setting a value again neither duplicates it
    // nor changes its place in the file.
    if (s.second) store.section_order.push_back(&*s.first);
    BiniSection& sec = s.first->second;
    auto e = sec.entries.try_emplace(key);
    if (e.second) sec.entry_order.push_back(&*e.first);
    return e.first->second;
}

// The new value is made before the old one is released, as the value kinds differ. Setting the value an entry
// already holds changes nothing, so it is not counted as a change.
template <typename T>
static void set_value(BiniStore& store, const std::string& section, const std::string& key, T&& value, ValueType type) {
    BiniEntry& entry = find_or_add_entry(store, section, key);
    const bool same = entry.type == type && std::get<std::decay_t<T>>(entry.value) == value;
    if (same) return;
    store.changed.insert(changed_key(section, key));
    release_value(entry);
    entry.value = std::forward<T>(value);
    entry.type = type;
}

void store_set_int(BiniStore& store, const std::string& section, const std::string& key, int64_t value) {
    set_value(store, section, key, value, value_int);
}

void store_set_double(BiniStore& store, const std::string& section, const std::string& key, double value) {
    set_value(store, section, key, value, value_double);
}

void store_set_string(BiniStore& store, const std::string& section, const std::string& key, const std::string& value) {
    set_value(store, section, key, std::string(value), value_string);
}

int64_t store_get_int(const BiniStore& store, const std::string& section, const std::string& key,
                      int64_t default_value) {
    auto s = store.sections.find(section);
    if (s == store.sections.end()) return default_value;
    auto e = s->second.entries.find(key);
    if (e == s->second.entries.end()) return default_value;
    // Tested first because std::get throws when the variant holds another type.
    if (e->second.type != value_int) return default_value;
    return std::get<int64_t>(e->second.value);
}
