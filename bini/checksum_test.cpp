// Tests of the payload checksum and its mixing with the scramble key against the published vectors.
#include <gtest/gtest.h>

#include "bini/bini_codec.h"
#include "bini/test_images.h"

namespace {

// Lowest byte first, as in the file, so a result can be compared with the hex text of the header
// field.
std::vector<uint8_t> le_bytes(uint64_t v) {
    std::vector<uint8_t> out;
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return out;
}

struct ChecksumCase {
    const char* fault;
    std::vector<uint8_t> payload;
    const char* stored;  // bytes 22..29 of the file
};

TEST(PayloadChecksum, MatchesPublishedVectors) {
    // For "abc" the complements 9E, 9D, 9C plus positions 0, 1, 2 give 9E three times. With ten
    // digits, positions 8 and 9 fall on slots 0 and 1 again: CF + CF = 19E, of which the byte
    // keeps 9E.
    const std::vector<ChecksumCase> cases = {
        {"complement or position term wrong", {'a', 'b', 'c'}, "9E 9E 9E 00 00 00 00 00"},
        {"accumulator index not position mod 8",
         {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'},
         "9E 9E CF CF CF CF CF CF"},
        {"zero sum not replaced by 1", {0xFF}, "01 00 00 00 00 00 00 00"},
        {"empty payload not 1", {}, "01 00 00 00 00 00 00 00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(le_bytes(payload_checksum(c.payload.data(), c.payload.size())), hex_bytes(c.stored)) << c.fault;
}

// Rows give at most eight key bytes; the ones left out are zero.
struct KeyCase {
    const char* fault;
    uint8_t key[9];
    uint64_t value;
    uint64_t expected;
};

TEST(KeyChecksum, XorsOnlyWhenKeySet) {
    // In the last row the value is 0, so the result is the key alone, with key byte 0 in the
    // lowest byte.
    const std::vector<KeyCase> cases = {
        {"empty key changed the value", {0}, 0x1122334455667788u, 0x1122334455667788u},
        {"key with first byte zero treated as set", {0, 9, 9, 9, 9, 9, 9, 9}, 5u, 5u},
        {"key byte k not applied to value byte k", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0x0807060504030201u},
    };
    for (const auto& c : cases) EXPECT_EQ(key_checksum(c.value, c.key), c.expected) << c.fault;
}

}  // namespace
