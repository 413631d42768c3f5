// Building the complete settings file image of a store.
#include "bini/bini_codec.h"
#include "bini/bini_format.h"
#include "bini/bytes.h"

static bool names_fit(const BiniStore& store) {
    for (const auto* section : store.section_order) {
        if (section->first.size() > bini_max_name_size) return false;
        for (const auto* entry : section->second.entry_order) {
            if (entry->first.size() > bini_max_name_size) return false;
            const BiniEntry& e = entry->second;
            if (e.type == value_string && std::get<std::string>(e.value).size() > UINT32_MAX) return false;
        }
    }
    return store.section_order.size() <= UINT32_MAX && store.section_order.size() <= INT32_MAX;
}

static void put_name(std::vector<uint8_t>& out, const std::string& name) {
    put_u8(out, static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

static void put_entry(std::vector<uint8_t>& out, int32_t section_index, const std::string& key,
                      const BiniEntry& entry) {
    put_i32(out, section_index);
    put_name(out, key);
    put_u8(out, static_cast<uint8_t>(entry.type));
    switch (entry.type) {
    case value_int:
        put_i32(out, 8);
        put_i64(out, std::get<int64_t>(entry.value));
        break;
    case value_double:
        put_i32(out, 8);
        put_double(out, std::get<double>(entry.value));
        break;
    case value_string: {
        const std::string& s = std::get<std::string>(entry.value);
        put_u32(out, static_cast<uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        break;
    }
    case value_none:
        break;
    }
}

static void build_payload(const BiniStore& store, std::vector<uint8_t>& payload) {
    // A store without sections has an empty payload: not even the count.
    if (store.section_order.empty()) return;
    put_u32(payload, static_cast<uint32_t>(store.section_order.size()));
    for (const auto* section : store.section_order) put_name(payload, section->first);
    int32_t index = 0;
    for (const auto* section : store.section_order) {
        for (const auto* entry : section->second.entry_order) put_entry(payload, index, entry->first, entry->second);
        ++index;
    }
}

int bini_encode(const BiniStore& store, bool scramble, const uint8_t* key, std::vector<uint8_t>& image) {
    image.clear();
    if (!names_fit(store)) return -1;
    std::vector<uint8_t> payload;
    build_payload(store, payload);
    uint64_t plain_size = payload.size();
    if (scramble) scramble_payload(payload, key);
    uint64_t checksum = key_checksum(payload_checksum(payload.data(), payload.size()), key);

    image.reserve(bini_header_size + payload.size());
    image.insert(image.end(), bini_magic, bini_magic + 4);
    put_u8(image, 0);
    put_u8(image, scramble ? 1 : 0);
    put_u64(image, plain_size);
    put_u64(image, plain_size);
    put_u64(image, checksum);
    image.insert(image.end(), payload.begin(), payload.end());
    return 0;
}
