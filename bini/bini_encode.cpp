// Building the complete settings file image of a store.
#include "bini/bini_codec.h"
#include "bini/bini_format.h"
#include "bini/bytes.h"

// The exact payload size, or -1 when a name or string is too long for its length field.
static int64_t payload_size(const BiniStore& store) {
    // Must agree with build_payload, which leaves out even the four count bytes for a store
    // without sections.
    if (store.section_order.empty()) return 0;
    if (store.section_order.size() > INT32_MAX) return -1;
    // Starts with the four-byte section count. One section "option" holding the int "size" comes
    // to 4 + (1 + 6) + (4 + 1 + 4 + 1 + 12) = 33 bytes.
    int64_t size = 4;
    for (const auto* section : store.section_order) {
        if (section->first.size() > bini_max_name_size) return -1;
        size += 1 + section->first.size();
        for (const auto* entry : section->second.entry_order) {
            if (entry->first.size() > bini_max_name_size) return -1;
            // Section index, name length byte, name and type byte. An entry of type value_none
            // ends here, with no value bytes.
            size += 4 + 1 + entry->first.size() + 1;
            const BiniEntry& e = entry->second;
            if (e.type == value_int || e.type == value_double) size += bini_fixed_value_size;
            if (e.type == value_string) {
                size_t length = std::get<std::string>(e.value).size();
                if (length > UINT32_MAX) return -1;
                size += 4 + length;
            }
        }
    }
    return size;
}

// The cast keeps only the low eight bits, so a 256-byte name would get length 0. Callers rely on
// payload_size having refused such names first.
static void put_name(std::vector<uint8_t>& out, const std::string& name) {
    put_u8(out, static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

static void put_entry(std::vector<uint8_t>& out, int32_t section_index, const std::string& key,
                      const BiniEntry& entry) {
    put_i32(out, section_index);
    put_name(out, key);
    put_u8(out, static_cast<uint8_t>(entry.type));
    // The type picks the std::get, so entry.type and the alternative held in value have to agree.
    switch (entry.type) {
        case value_int:
            // The 8 counts the value bytes that follow. Together they make the 12 bytes that
            // payload_size adds as bini_fixed_value_size.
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
        case value_none: break;
    }
}

// A change of layout here needs the same change in payload_size, because the header sizes are
// written from that result before the payload exists.
static void build_payload(const BiniStore& store, std::vector<uint8_t>& payload) {
    // A store without sections has an empty payload: not even the count.
    if (store.section_order.empty()) return;
    put_u32(payload, static_cast<uint32_t>(store.section_order.size()));
    for (const auto* section : store.section_order) put_name(payload, section->first);
    // Counts sections without entries too, so the index stays equal to the section's place in the
    // name table written above.
    int32_t index = 0;
    for (const auto* section : store.section_order) {
        for (const auto* entry : section->second.entry_order) put_entry(payload, index, entry->first, entry->second);
        ++index;
    }
}

// The payload is built in place behind the header, in one allocation of the exact size; the
// checksum, known only at the end, is filled in last.
int bini_encode(const BiniStore& store, bool scramble, const uint8_t* key, std::vector<uint8_t>& image) {
    // Cleared before the size check, so a refused store leaves an empty image and not stale bytes.
    image.clear();
    int64_t size = payload_size(store);
    if (size < 0) return -1;
    image.reserve(bini_header_size + static_cast<size_t>(size));
    for (uint8_t b : bini_magic) put_u8(image, b);
    put_u8(image, 0);
    put_u8(image, scramble ? 1 : 0);
    // Plain size, then stored size. They are equal because the payload is not compressed here.
    put_u64(image, static_cast<uint64_t>(size));
    put_u64(image, static_cast<uint64_t>(size));
    // Holds the place of the checksum, so the payload starts at offset 4 + 1 + 1 + 8 + 8 + 8 = 30.
    put_u64(image, 0);
    build_payload(store, image);
    // Taken only after the payload is appended, since a growing vector may move its bytes.
    uint8_t* payload = image.data() + bini_header_size;
    // Has to come before the checksum, which covers the bytes as stored.
    if (scramble) scramble_payload(payload, static_cast<size_t>(size), key);
    // The key goes into the checksum even when scramble is false; key_checksum leaves the value
    // alone only if the first key byte is 0.
    uint64_t checksum = key_checksum(payload_checksum(payload, static_cast<size_t>(size)), key);
    set_u64(image.data() + bini_offset_checksum, checksum);
    return 0;
}
