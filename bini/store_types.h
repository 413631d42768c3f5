// The data model of a settings store: typed entries in named sections.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

// Also the entry type byte of the file.
enum ValueType : int32_t {
    value_none = 0,    // between creation or release and the storing of a new value
    value_int = 1,     // signed 64-bit integer
    value_double = 2,  // IEEE 754 double
    value_string = 3,  // byte string; may hold zero bytes
};

struct BiniEntry {
    std::variant<std::monostate, int64_t, double, std::string> value;
    ValueType type = value_none;
};

using BiniEntryMap = std::unordered_map<std::string, BiniEntry>;

// The *_order lists point at map nodes, which never move while the map lives, so the file is
// written in the order entries were first set (stable files, readable diffs). Nodes are only
// removed all at once by store_reset, which clears the lists too; so neither type may be copied.
struct BiniSection {
    BiniEntryMap entries;
    std::vector<BiniEntryMap::value_type*> entry_order;

    BiniSection() = default;
    BiniSection(const BiniSection&) = delete;
    BiniSection& operator=(const BiniSection&) = delete;
    BiniSection(BiniSection&&) = default;
};

using BiniSectionMap = std::unordered_map<std::string, BiniSection>;

// One name for a section's entry: the section, a zero byte, the key (neither name holds a zero byte in a file).
inline std::string changed_key(const std::string& section, const std::string& key) { return section + '\0' + key; }

struct BiniStore {
    BiniSectionMap sections;
    std::vector<BiniSectionMap::value_type*> section_order;
    std::string file_name;         // "" means the store cannot be saved
    uint8_t scramble_key[9] = {};  // 8 key bytes and a zero; all zero means no key
    // The entries given a new value since the store was read or last saved, as changed_key names them: the ones a
    // save puts into the file as it is on disk then (store_save), where another program may have written others.
    std::unordered_set<std::string> changed;

    BiniStore() = default;
    BiniStore(const BiniStore&) = delete;
    BiniStore& operator=(const BiniStore&) = delete;
};
