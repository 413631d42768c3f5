// Tests of the escape-byte payload expansion: the published table and every malformed form.
#include <gtest/gtest.h>

#include "bini/bini_codec.h"
#include "bini/test_images.h"

namespace {

// Feeds hand-written compressed forms to decompress_payload and compares both the returned size
// and the buffer, which the call replaces in place. Well-formed input must expand exactly,
// malformed input must give -1 and leave the buffer alone, and a round trip through
// compress_payload covers longer data.
struct ExpandCase {
    const char* fault;
    const char* compressed;
    std::string expanded;
};

// In the first case 00 is the escape byte and 61 62 63 are literals; 00 03 09 then copies 9 bytes
// from 3 back, running on into its own output for 12 bytes in all. In the third, distance 0 stands
// for the escape value 2, so xy is repeated twice.
TEST(Decompress, PublishedTable) {
    const std::vector<ExpandCase> cases = {
        {"copy longer than distance not repeated", "00 61 62 63 00 03 09", "abcabcabcabc"},
        {"escaped escape not one byte", "61 61 61 62 61 02 04", "ababab"},
        {"distance byte 0 not read as the escape value", "02 78 79 02 00 04", "xyxyxy"},
        {"distance 1 not repeating the last byte", "00 41 00 01 05", "AAAAAA"},
        {"length 0 copy appended or consumed wrongly", "00 61 62 63 00 03 00", "abc"},
        {"escape byte alone not empty", "7F", ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = hex_bytes(c.compressed);
        int64_t n = decompress_payload(bytes);
        EXPECT_EQ(n, static_cast<int64_t>(c.expanded.size())) << c.fault;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expanded) << c.fault;
    }
}

TEST(Decompress, MalformedFormsAreRefusedAndLeaveTheBuffer) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"escape as last byte read past the end", "00 61 00"},
        {"escape and distance as last two bytes read past the end", "00 61 00 01"},
        {"distance beyond the output read before it", "00 61 00 02 01"},
        {"copy at the very start read before the output", "00 00 01 01"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = hex_bytes(c.second);
        EXPECT_EQ(decompress_payload(bytes), -1) << c.first;
        // The buffer is swapped only after the whole form has been checked, so a refused one must
        // keep its bytes.
        EXPECT_EQ(bytes, hex_bytes(c.second)) << c.first;
    }
    std::vector<uint8_t> empty;
    EXPECT_EQ(decompress_payload(empty), -1) << "empty form has no escape byte";
}

TEST(Decompress, ExpandsWhatTheTestCompressorWrites) {
    // Guards the compressor used for benchmarks and seeds as much as the expander: runs of every
    // length, the escape byte inside the data, distances up to 255.
    std::vector<uint8_t> plain;
    for (int i = 0; i < 5000; ++i) plain.push_back(static_cast<uint8_t>((i * i / 7) % 251));
    for (int i = 0; i < 600; ++i) plain.push_back(static_cast<uint8_t>(i % 3));
    // Each byte value occurs here, so the escape byte is in the data whichever one the compressor
    // picks.
    for (int b = 0; b < 256; ++b) plain.push_back(static_cast<uint8_t>(b));
    std::vector<uint8_t> bytes = compress_payload(plain);
    EXPECT_LT(bytes.size(), plain.size()) << "compressor found no repeats";
    EXPECT_EQ(decompress_payload(bytes), static_cast<int64_t>(plain.size()));
    EXPECT_EQ(bytes, plain);
}

}  // namespace
