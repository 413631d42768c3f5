// The payload checksum of a settings file and its mixing with the scramble key.
#include "bini/bini_codec.h"
#include "bini/bini_format.h"

uint64_t payload_checksum(const uint8_t* bytes, size_t size) {
    uint8_t acc[8] = {};
    for (size_t i = 0; i < size; ++i)
        acc[i % 8] = static_cast<uint8_t>(acc[i % 8] + static_cast<uint8_t>(~bytes[i]) + (i % 256));
    uint64_t sum = 0;
    for (int k = 7; k >= 0; --k) sum = sum << 8 | acc[k];
    // 0 is kept free so a zeroed header never matches.
    return sum == 0 ? 1 : sum;
}

uint64_t key_checksum(uint64_t value, const uint8_t* key) {
    if (key[0] == 0) return value;
    for (size_t k = 0; k < bini_key_size; ++k) value ^= static_cast<uint64_t>(key[k]) << (8 * k);
    return value;
}
