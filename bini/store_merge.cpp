// Putting one store's changes into the file as another program left it, so that neither's changes are lost.
#include "bini/store.h"

namespace {

// Walks the store being saved in its own section and entry order and writes into on_disk the
// entries that changed or that the file lacks. Whatever else on_disk holds stays, including
// entries only the file has; the store itself is only read.
bool has_entry(const BiniStore& store, const std::string& section, const std::string& key) {
    auto s = store.sections.find(section);
    return s != store.sections.end() && s->second.entries.count(key) != 0;
}

void copy_entry(const std::string& section, const std::string& key, const BiniEntry& entry, BiniStore* into) {
    if (entry.type == value_int) store_set_int(*into, section, key, std::get<int64_t>(entry.value));
    if (entry.type == value_double) store_set_double(*into, section, key, std::get<double>(entry.value));
    if (entry.type == value_string) store_set_string(*into, section, key, std::get<std::string>(entry.value));
}

}  // namespace

void merge_changes(const BiniStore& store, BiniStore* on_disk) {
    for (const auto* section : store.section_order) {
        for (const auto* entry : section->second.entry_order) {
            const std::string& name = section->first;
            const std::string& key = entry->first;
            // With eng=1 in the file, and eng=0 unchanged and noise=1 changed in the store, eng
            // stays 1 and noise becomes 1.
            if (store.changed.count(changed_key(name, key)) != 0 || !has_entry(*on_disk, name, key))
                copy_entry(name, key, entry->second, on_disk);
        }
    }
}
