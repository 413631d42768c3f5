// Helpers for tests, fuzz seeds and benchmarks: hand-made settings file images, a compressor, temp folders.
#include "bini/test_images.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "bini/bini_codec.h"
#include "bini/bini_format.h"
#include "bini/bytes.h"
#include "common/files.h"

// Builds settings file images byte by byte, so that a test can also make ones the store would not
// write. The append functions grow a payload, compress_payload can then pack it, and
// image_of_payload puts the header in front and has refresh_checksum fill in the sum. After a
// later change to the payload bytes, refresh_checksum must run again for the sum to match.
static const uint8_t empty_key[9] = {};

std::vector<uint8_t> image_of_payload(std::vector<uint8_t> payload, bool compressed, bool scrambled) {
    // Scrambled before the checksum is taken, so the sum covers the bytes as stored.
    if (scrambled) scramble_payload(payload.data(), payload.size(), empty_key);
    std::vector<uint8_t> image(bini_magic, bini_magic + 4);
    put_u8(image, compressed ? 1 : 0);
    put_u8(image, scrambled ? 1 : 0);
    put_u64(image, payload.size());
    put_u64(image, payload.size());
    // Holds the checksum's place at offset 4 + 1 + 1 + 8 + 8 = 22 until refresh_checksum writes
    // it.
    put_u64(image, 0);
    image.insert(image.end(), payload.begin(), payload.end());
    refresh_checksum(image);
    return image;
}

void refresh_checksum(std::vector<uint8_t>& image) {
    // Without this the subtraction below would wrap to a huge length; exactly 30 bytes is an empty
    // payload and gets a sum.
    if (image.size() < bini_header_size) return;
    uint64_t sum = payload_checksum(image.data() + bini_header_size, image.size() - bini_header_size);
    set_u64(image.data() + bini_offset_checksum, sum);
}

void append_section_count(std::vector<uint8_t>& payload, uint32_t count) { put_u32(payload, count); }

void append_name(std::vector<uint8_t>& payload, const std::string& name) {
    // The length is a single byte, so it matches the name only up to 255 bytes.
    put_u8(payload, static_cast<uint8_t>(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
}

// Key "ab" gives 4 + 3 + 1 + 4 + 8 = 20 bytes: section, name with its length, type, value size,
// value.
void append_int_entry(std::vector<uint8_t>& payload, int32_t section, const std::string& key, int64_t value) {
    put_i32(payload, section);
    append_name(payload, key);
    put_u8(payload, 1);
    put_i32(payload, 8);
    put_i64(payload, value);
}

void append_double_entry(std::vector<uint8_t>& payload, int32_t section, const std::string& key, double value) {
    put_i32(payload, section);
    append_name(payload, key);
    put_u8(payload, 2);
    put_i32(payload, 8);
    put_double(payload, value);
}

void append_string_entry(std::vector<uint8_t>& payload, int32_t section, const std::string& key,
                         const std::string& value) {
    put_i32(payload, section);
    append_name(payload, key);
    put_u8(payload, 3);
    // The size alone ends the string, so zero bytes may be part of it.
    put_u32(payload, static_cast<uint32_t>(value.size()));
    payload.insert(payload.end(), value.begin(), value.end());
}

std::vector<uint8_t> hex_bytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // Takes two characters at a time, so a lone last digit is a byte of its own: "abc" gives
        // AB 0C.
        bytes.push_back(static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// Ties go to the lowest value: for 0, 0, 1 the result is 2, the first byte that does not occur.
static uint8_t rarest_byte(const std::vector<uint8_t>& bytes) {
    size_t counts[256] = {};
    for (uint8_t b : bytes) ++counts[b];
    size_t best = 0;
    for (size_t b = 1; b < 256; ++b)
        if (counts[b] < counts[best]) best = b;
    return static_cast<uint8_t>(best);
}

// The match may run past at into the bytes it is producing: in "aaaaaa", from 0 and at 1 give 5.
// The limit keeps the length in one byte and the reads inside plain.
static size_t match_length(const std::vector<uint8_t>& plain, size_t from, size_t at) {
    size_t limit = std::min<size_t>(255, plain.size() - at);
    size_t n = 0;
    while (n < limit && plain[from + n] == plain[at + n]) ++n;
    return n;
}

std::vector<uint8_t> compress_payload(const std::vector<uint8_t>& plain) {
    const uint8_t escape = rarest_byte(plain);
    std::vector<uint8_t> out{escape};
    out.reserve(plain.size() + 1);
    std::vector<size_t> last_seen(1 << 16, SIZE_MAX);  // last position of each 3-byte prefix hash
    size_t i = 0;
    while (i < plain.size()) {
        size_t length = 0, distance = 0;
        if (i + 3 <= plain.size()) {
            // A hash collision does no harm, as match_length compares the bytes themselves.
            size_t h = (plain[i] * 506832829u + plain[i + 1] * 2654435761u + plain[i + 2]) >> 16 & 0xFFFF;
            size_t candidate = last_seen[h];
            last_seen[h] = i;
            if (candidate != SIZE_MAX && i - candidate <= 255) {
                distance = i - candidate;
                length = match_length(plain, candidate, i);
            }
        }
        // A match takes three bytes, so four is the shortest that saves any. "aaaaaa" becomes the
        // escape 0, 'a', then 0, 1, 5.
        if (length >= 4) {
            out.push_back(escape);
            // A distance equal to the escape would look like the doubled escape of a literal; 0
            // can stand for it because no real distance is 0.
            out.push_back(distance == escape ? 0 : static_cast<uint8_t>(distance));
            out.push_back(static_cast<uint8_t>(length));
            i += length;
        } else {
            out.push_back(plain[i]);
            if (plain[i] == escape) out.push_back(escape);
            ++i;
        }
    }
    return out;
}

std::string make_temp_dir() {
#ifdef _WIN32
    // No mkdtemp: a numbered name, taken only if the folder did not exist.
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    for (int attempt = 0; !ec && attempt < 1000; ++attempt) {
        std::filesystem::path dir = base / ("bini_test_" + std::to_string(std::rand()) + "_" + std::to_string(attempt));
        // An existing folder gives false without an error, so the loop tries the next name; a real
        // error ends it.
        if (std::filesystem::create_directory(dir, ec)) return path_text(dir);
    }
    return std::string();
#else
    // A writable array, because mkdtemp puts the chosen name over the X's.
    char pattern[] = "/tmp/bini_test_XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir == nullptr ? std::string() : std::string(dir);
#endif
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    // The result is dropped, so a missing file and an empty one look the same to the caller.
    read_whole_file(path, bytes);
    return bytes;
}
