// Checking a settings file image and filling a store from it.
#include <algorithm>
#include <new>
#include <string_view>

#include "bini/bini_codec.h"
#include "bini/bini_format.h"
#include "bini/bytes.h"
#include "bini/store.h"

const char* bini_reject_text(BiniReject reason) {
    switch (reason) {
        case bini_accepted: return "accepted";
        case bini_too_short: return "too short";
        case bini_bad_magic: return "bad magic";
        case bini_checksum_mismatch: return "checksum mismatch";
        case bini_malformed_payload: return "malformed payload";
        case bini_out_of_memory: return "out of memory";
    }
    return "unknown";
}

namespace {

// A read cursor that refuses to move past the end.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// pos never exceeds size, so the subtraction cannot wrap, whereas pos + n could overflow for a
// huge n.
bool has(const Reader& r, size_t n) { return r.size - r.pos >= n; }

// The name is a view into the payload, not a copy, and pos moves only on success.
bool read_name(Reader& r, std::string_view& name) {
    if (!has(r, 1)) return false;
    size_t length = r.data[r.pos];
    if (!has(r, 1 + length)) return false;
    name = std::string_view(reinterpret_cast<const char*>(r.data + r.pos + 1), length);
    r.pos += 1 + length;
    return true;
}

bool read_section_table(Reader& r, std::vector<std::string_view>& names) {
    if (!has(r, 4)) return false;
    uint32_t count = get_u32(r.data + r.pos);
    r.pos += 4;
    // Each record takes at least one byte, so a count beyond what is left is malformed.
    if (count > r.size - r.pos) return false;
    names.resize(count);
    for (uint32_t s = 0; s < count; ++s)
        if (!read_name(r, names[s])) return false;
    return true;
}

void apply_entry(BiniStore& store, std::string_view section, std::string_view key, uint8_t type, const uint8_t* value) {
    std::string section_name(section), key_name(key);
    if (type == value_int) {
        store_set_int(store, section_name, key_name, get_i64(value + 4));
    } else if (type == value_double) {
        store_set_double(store, section_name, key_name, get_double(value + 4));
    } else if (type == value_string) {
        store_set_string(store, section_name, key_name,
                         std::string(reinterpret_cast<const char*>(value + 4), get_u32(value)));
    }
}

// Walks the entry records. With store == nullptr it only checks that every record lies inside
// the payload, so that a malformed file is refused before any setter has run.
int64_t walk_entries(Reader r, const std::vector<std::string_view>& sections, BiniStore* store) {
    int64_t count = 0;
    while (r.pos < r.size) {
        if (!has(r, 4)) return -1;
        int32_t index = get_i32(r.data + r.pos);
        r.pos += 4;
        std::string_view key;
        if (!read_name(r, key)) return -1;
        if (!has(r, 1)) return -1;
        uint8_t type = r.data[r.pos++];
        const uint8_t* value = r.data + r.pos;
        size_t value_size = 0;
        if (type == value_int || type == value_double) {
            value_size = bini_fixed_value_size;
        } else if (type == value_string) {
            if (!has(r, 4)) return -1;
            // Widened before the addition: in 32 bits a length of 0xFFFFFFFF plus 4 would wrap to
            // 3 and pass the check below.
            value_size = 4 + static_cast<size_t>(get_u32(value));
        }
        if (!has(r, value_size)) return -1;
        r.pos += value_size;
        ++count;
        if (store == nullptr) continue;
        std::string_view section;
        // With two names in the table, index 1 picks the second, while -1 or 2 leaves the view
        // empty, which selects the section named "".
        if (index >= 0 && static_cast<size_t>(index) < sections.size()) section = sections[index];
        apply_entry(*store, section, key, type, value);
    }
    return count;
}

}  // namespace

static int64_t decode_image(std::vector<uint8_t>& image, BiniStore& store, const uint8_t* key, BiniReject* reason) {
    *reason = bini_accepted;
    if (image.size() < bini_min_file_size) {
        *reason = bini_too_short;
        return -1;
    }
    if (!std::equal(bini_magic, bini_magic + 4, image.begin())) {
        *reason = bini_bad_magic;
        return -1;
    }
    bool compressed = image[bini_offset_compressed] != 0;
    bool scrambled = image[bini_offset_scrambled] != 0;
    uint64_t checksum = get_u64(image.data() + bini_offset_checksum);
    image.erase(image.begin(), image.begin() + bini_header_size);
    if (key_checksum(payload_checksum(image.data(), image.size()), key) != checksum) {
        *reason = bini_checksum_mismatch;
        return -1;
    }
    if (scrambled) unscramble_payload(image.data(), image.size(), key);
    if (compressed && decompress_payload(image) < 0) {
        *reason = bini_malformed_payload;
        return -1;
    }
    Reader r{image.data(), image.size(), 0};
    std::vector<std::string_view> sections;
    if (!read_section_table(r, sections) || walk_entries(r, sections, nullptr) < 0) {
        *reason = bini_malformed_payload;
        return -1;
    }
    return walk_entries(r, sections, &store);
}

int64_t bini_decode_reason(std::vector<uint8_t>& image, BiniStore& store, const uint8_t* key, BiniReject* reason) {
    BiniReject ignored;
    if (reason == nullptr) reason = &ignored;
    // A compressed payload may expand 85-fold; running out of memory is a refusal like any other,
    // and the store is emptied again so that a refusal never leaves values behind.
    try {
        return decode_image(image, store, key, reason);
    } catch (const std::bad_alloc&) {
        store.sections.clear();
        store.section_order.clear();
        *reason = bini_out_of_memory;
        return -1;
    }
}

int64_t bini_decode(std::vector<uint8_t>& image, BiniStore& store, const uint8_t* key) {
    return bini_decode_reason(image, store, key, nullptr);
}
