// Tests of payload scrambling and unscrambling, with and without a key.
#include <gtest/gtest.h>

#include "bini/bini_codec.h"
#include "bini/test_images.h"

namespace {

const uint8_t no_key[9] = {};
// The nonzero first byte turns the XOR on; no_key, starting with zero, leaves only the complement
// and the position term.
const uint8_t some_key[9] = {'s', 'e', 'c', 'r', 'e', 't', '4', '2', 0};

TEST(Scramble, PublishedExample) {
    // Traced back: 9E - 0 = 9E, complement 61 'a'; A5 - 8 = 9D, complement 62 'b'; AC - 16 = 9C,
    // complement 63 'c'.
    std::vector<uint8_t> stored = hex_bytes("9E A5 AC");
    unscramble_payload(stored.data(), stored.size(), no_key);
    EXPECT_EQ(stored, (std::vector<uint8_t>{'a', 'b', 'c'})) << "passes of unscramble in the wrong order";
    std::vector<uint8_t> plain{'a', 'b', 'c'};
    scramble_payload(plain.data(), plain.size(), no_key);
    EXPECT_EQ(plain, hex_bytes("9E A5 AC")) << "scramble is not the reverse of unscramble";
}

TEST(Scramble, RoundTripsEveryLength) {
    struct Case {
        const char* fault;
        const uint8_t* key;
        size_t size;
    };
    // In 300 bytes the position term wraps repeatedly: at index 32 it is 8 * 32 = 256, which is 0
    // in a byte. In 19 bytes the eight-byte key restarts twice, ending at key index 18 % 8 = 2.
    const std::vector<Case> cases = {
        {"empty buffer touched", no_key, 0},
        {"position term wraps wrongly past 32 bytes", no_key, 300},
        {"key index not position mod 8", some_key, 19},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> original(c.size);
        // The odd factor 37 gives 256 different bytes before the pattern repeats.
        for (size_t i = 0; i < c.size; ++i) original[i] = static_cast<uint8_t>(i * 37 + 11);
        std::vector<uint8_t> bytes = original;
        scramble_payload(bytes.data(), bytes.size(), c.key);
        // An empty buffer equals itself after scrambling, so a difference can be demanded only of
        // the other sizes.
        if (c.size > 0) {
            EXPECT_NE(bytes, original) << c.fault;
        }
        unscramble_payload(bytes.data(), bytes.size(), c.key);
        EXPECT_EQ(bytes, original) << c.fault;
    }
}

TEST(Scramble, KeyChangesTheBytes) {
    std::vector<uint8_t> with_key{'a', 'b', 'c'}, without{'a', 'b', 'c'};
    scramble_payload(with_key.data(), with_key.size(), some_key);
    scramble_payload(without.data(), without.size(), no_key);
    // Byte 0: ~'a' = 9E, XOR 's' (73) = ED, + 0.
    EXPECT_EQ(with_key[0], 0xED) << "key byte not XORed before the position term";
    EXPECT_NE(with_key, without) << "key ignored";
}

}  // namespace
