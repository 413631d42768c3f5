// Tests of the file image built from a store: the default settings file byte for byte and the limits.
#include <gtest/gtest.h>

#include "bini/bini_codec.h"
#include "bini/store.h"
#include "bini/test_images.h"

namespace {

const uint8_t no_key[9] = {};

// The order of the keys matters: entries are written in the store's entry order, and the expected
// bytes list them in this same sequence.
void set_default_settings(BiniStore& store) {
    const char* keys[] = {"noise", "size", "output", "core", "caution", "eng"};
    const int64_t values[] = {0, 3, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i) store_set_int(store, "option", keys[i], values[i]);
}

// Spells out one int entry as hex text. "eng" gives 00 00 00 00 03 65 6E 67 01 08 00 00 00 and
// then the value. The index is fixed at 0, so it fits only entries of the first section.
std::string int_record(const std::string& key, const char* value) {
    char length[4];
    snprintf(length, sizeof length, "%02X", static_cast<unsigned>(key.size()));
    std::string hex = std::string("00 00 00 00 ") + length;
    // Unsigned, so a byte of 0x80 or more is not sign-extended into a longer hex number that would
    // not fit b.
    for (unsigned char c : key) {
        char b[4];
        snprintf(b, sizeof b, " %02X", c);
        hex += b;
    }
    return hex + " 01 08 00 00 00 " + value + " ";
}

TEST(BiniEncode, DefaultSettingsFileByteForByte) {
    BiniStore store;
    set_default_settings(store);
    std::vector<uint8_t> image;
    ASSERT_EQ(bini_encode(store, false, no_key, image), 0);
    // The size fields hold 0x94 = 148: 4 for the count, 7 for the name "option" and 137 for the
    // entries, which are six times 18 fixed bytes plus 29 bytes of key names.
    std::string expected =
        "42 49 4E 49 00 00 94 00 00 00 00 00 00 00 94 00 00 00 00 00 00 00 "
        "B5 1C AB 9B B3 EB E7 F8 "
        "01 00 00 00 06 6F 70 74 69 6F 6E ";
    const char* zero = "00 00 00 00 00 00 00 00";
    expected += int_record("noise", zero) + int_record("size", "03 00 00 00 00 00 00 00") + int_record("output", zero) +
                int_record("core", zero) + int_record("caution", zero) + int_record("eng", zero);
    // 30 header bytes plus 148 payload bytes. Checked first, so a wrong field width is reported as
    // such before the bytes are compared.
    ASSERT_EQ(image.size(), 178u) << "record widths wrong";
    EXPECT_EQ(image, hex_bytes(expected)) << "header field, record layout or first-set order wrong";
}

TEST(BiniEncode, StoreWithoutSectionsIsTheHeaderAlone) {
    BiniStore store;
    // Filled beforehand, so the comparison fails if the encoder appends without clearing.
    std::vector<uint8_t> image{1, 2, 3};
    ASSERT_EQ(bini_encode(store, false, no_key, image), 0);
    // The checksum field reads 1 and not 0 because payload_checksum replaces a zero sum, which an
    // empty payload gives.
    EXPECT_EQ(image, hex_bytes("42 49 4E 49 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                               "01 00 00 00 00 00 00 00"))
        << "section count written for an empty store, or image not cleared first";
}

TEST(BiniEncode, ScrambleFlagScramblesAndKeysTheChecksum) {
    BiniStore store;
    store_set_string(store, "s", "k", "value");
    // The first byte is non-zero, so the key counts as set. key_checksum reads the first eight
    // bytes only.
    const uint8_t key[9] = {7, 1, 2, 3, 4, 5, 6, 9, 0};
    std::vector<uint8_t> plain, scrambled;
    bini_encode(store, false, no_key, plain);
    bini_encode(store, true, key, scrambled);
    ASSERT_EQ(plain.size(), scrambled.size());
    EXPECT_EQ(scrambled[5], 1) << "scrambled flag not set";
    // A copy of what follows the 30-byte header. It is unscrambled in place, while the stored
    // bytes stay as they are for the checksum below.
    std::vector<uint8_t> payload(scrambled.begin() + 30, scrambled.end());
    unscramble_payload(payload.data(), payload.size(), key);
    EXPECT_EQ(payload, std::vector<uint8_t>(plain.begin() + 30, plain.end())) << "payload not scrambled with the key";
    std::vector<uint8_t> sum(scrambled.begin() + 22, scrambled.begin() + 30);
    uint64_t stored = 0;
    // The field is little-endian, so the bytes are taken from the last to the first.
    for (int k = 7; k >= 0; --k) stored = stored << 8 | sum[k];
    // Computed over the scrambled bytes, which pins the order of scrambling first and summing
    // afterwards.
    EXPECT_EQ(stored, key_checksum(payload_checksum(scrambled.data() + 30, scrambled.size() - 30), key))
        << "checksum not over the stored bytes, or not keyed";
}

TEST(BiniEncode, RefusesNamesTheLengthByteCannotHold) {
    struct Case {
        const char* fault;
        std::string section, key;
        int result;
    };
    // 255 is the largest length one byte can hold; 256 cast to a byte becomes 0. Both sides of the
    // limit are tried for names, and the section and the key are each refused on their own.
    const std::vector<Case> cases = {
        {"255-byte names refused", std::string(255, 's'), std::string(255, 'k'), 0},
        {"256-byte section name wrapped to 0", std::string(256, 's'), "k", -1},
        {"256-byte key name wrapped to 0", "s", std::string(256, 'k'), -1},
    };
    for (const auto& c : cases) {
        BiniStore store;
        store_set_int(store, c.section, c.key, 1);
        // One stale byte, to show that a refused store still empties the image.
        std::vector<uint8_t> image{9};
        EXPECT_EQ(bini_encode(store, false, no_key, image), c.result) << c.fault;
        if (c.result < 0) {
            EXPECT_TRUE(image.empty()) << c.fault;
        }
    }
}

}  // namespace
