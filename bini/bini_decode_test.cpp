// Tests of reading a file image into a store: round trips, every rejection, and the odd-but-valid files.
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "bini/bini_codec.h"
#include "bini/store.h"
#include "bini/test_images.h"

namespace {

// Feeds file images to the decoder and checks the returned count, the reject reason and what
// reached the store. Images come either from bini_encode, for round trips, or from payloads put
// together byte by byte with the helpers of bini/test_images.h, for files the encoder would not
// write. Two tables, reject_cases and valid_cases, hold most of the hand-made images, and one test
// walks each of them. Decoding consumes its image, so those tests work on copies.
const uint8_t no_key[9] = {};

// Writes the image unscrambled. The key still enters the checksum, so the image has to be decoded
// with no_key as well.
std::vector<uint8_t> encode(const BiniStore& store) {
    std::vector<uint8_t> image;
    bini_encode(store, false, no_key, image);
    return image;
}

// Comparing doubles with == would fail for a NaN and would take -0.0 for 0.0, so the tests compare
// the bit patterns.
uint64_t bits_of(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Returns null when the section or the key is missing, so a test can tell an absent entry from a
// default value and can look at the stored type. The pointer leads into the store and must not
// outlive it.
const BiniEntry* find_entry(const BiniStore& store, const std::string& section, const std::string& key) {
    auto s = store.sections.find(section);
    if (s == store.sections.end()) return nullptr;
    auto e = s->second.entries.find(key);
    return e == s->second.entries.end() ? nullptr : &e->second;
}

TEST(BiniDecode, RoundTripsEveryValueKind) {
    BiniStore store;
    const std::vector<int64_t> ints = {0, -1, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    const std::vector<double> doubles = {-0.0,
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::nan("0x5a5a"),
                                         std::numeric_limits<double>::denorm_min(),
                                         0.1};
    // The explicit lengths keep the zero bytes, at which a plain C string would end. 300 bytes is
    // more than a one-byte length could express.
    const std::vector<std::string> strings = {"", std::string("\0", 1), std::string("a\0b\0", 4),
                                              std::string(300, '\xff')};
    for (size_t i = 0; i < ints.size(); ++i) store_set_int(store, "ints", "k" + std::to_string(i), ints[i]);
    for (size_t i = 0; i < doubles.size(); ++i) store_set_double(store, "dbl", "k" + std::to_string(i), doubles[i]);
    for (size_t i = 0; i < strings.size(); ++i)
        store_set_string(store, std::string("s\0x", 3), "k" + std::to_string(i), strings[i]);
    store_set_int(store, "", "", 7);                                        // empty names
    // A name's length is stored in one byte, so 255 is the most it can hold.
    store_set_int(store, std::string(255, 'S'), std::string(255, 'K'), 8);  // longest names

    std::vector<uint8_t> image = encode(store);
    BiniStore back;
    // 4 ints, 6 doubles, 4 strings and the 2 entries with extreme names make 16 records.
    ASSERT_EQ(bini_decode(image, back, no_key), 16);
    // The default 42 is none of the written values, so a lost entry fails here too.
    for (size_t i = 0; i < ints.size(); ++i)
        EXPECT_EQ(store_get_int(back, "ints", "k" + std::to_string(i), 42), ints[i]) << "int64 byte order";
    for (size_t i = 0; i < doubles.size(); ++i) {
        const BiniEntry* e = find_entry(back, "dbl", "k" + std::to_string(i));
        ASSERT_TRUE(e != nullptr && e->type == value_double);
        EXPECT_EQ(bits_of(std::get<double>(e->value)), bits_of(doubles[i])) << "double bits changed (NaN, -0.0)";
    }
    for (size_t i = 0; i < strings.size(); ++i) {
        const BiniEntry* e = find_entry(back, std::string("s\0x", 3), "k" + std::to_string(i));
        ASSERT_TRUE(e != nullptr && e->type == value_string) << "name cut at a zero byte";
        EXPECT_EQ(std::get<std::string>(e->value), strings[i]) << "string cut at a zero byte";
    }
    EXPECT_EQ(store_get_int(back, "", "", 0), 7);
    EXPECT_EQ(store_get_int(back, std::string(255, 'S'), std::string(255, 'K'), 0), 8);
}

// fault names the mistake in the decoder that the case would expose; it is printed when the case
// fails.
struct RejectCase {
    const char* fault;
    std::vector<uint8_t> image;
    BiniReject reason;
};

std::vector<uint8_t> one_entry_payload() {
    std::vector<uint8_t> p;
    append_section_count(p, 1);
    append_name(p, "option");
    append_int_entry(p, 0, "noise", 2);
    return p;
}

// Drops bytes from the end of a payload. drop must not exceed its size.
std::vector<uint8_t> cut(std::vector<uint8_t> payload, size_t drop) {
    payload.resize(payload.size() - drop);
    return payload;
}

std::vector<RejectCase> reject_cases() {
    std::vector<RejectCase> cases;
    std::vector<uint8_t> good = image_of_payload(one_entry_payload(), false, false);

    // One byte less than the 32 that the decoder asks for before it looks at anything else.
    cases.push_back(
        {"31 bytes read as a header", std::vector<uint8_t>(good.begin(), good.begin() + 31), bini_too_short});
    std::vector<uint8_t> magic = good;
    magic[3] = 'J';
    cases.push_back({"magic not checked", magic, bini_bad_magic});
    std::vector<uint8_t> payload_byte = good;
    payload_byte[40] ^= 1;
    cases.push_back({"damaged payload byte accepted", payload_byte, bini_checksum_mismatch});
    // Here the payload is intact and the stored sum is wrong, the reverse of the case before.
    std::vector<uint8_t> sum_byte = good;
    sum_byte[29] ^= 0x80;
    cases.push_back({"damaged checksum byte accepted", sum_byte, bini_checksum_mismatch});
    BiniStore keyed;
    store_set_int(keyed, "option", "noise", 1);
    // The checksum depends on the key and is compared before unscrambling, so reading under no_key
    // ends as a mismatch and not as a malformed payload.
    const uint8_t key[9] = {'k', 'e', 'y', 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> keyed_image;
    bini_encode(keyed, true, key, keyed_image);
    cases.push_back({"file written under a key accepted without it", keyed_image, bini_checksum_mismatch});

    // These images carry a matching checksum; otherwise they would be refused as a mismatch before
    // the payload was read. With compressed set, the payload is taken as already packed.
    auto malformed = [&](const char* fault, std::vector<uint8_t> payload, bool compressed = false) {
        cases.push_back({fault, image_of_payload(std::move(payload), compressed, false), bini_malformed_payload});
    };
    malformed("payload too short for the section count", {1, 0});
    std::vector<uint8_t> two_sections;
    // The count of 2 passes the check against the bytes left, and reading the second name then
    // finds nothing.
    append_section_count(two_sections, 2);
    append_name(two_sections, "only");
    malformed("section table past the end", two_sections);
    std::vector<uint8_t> huge_count;
    // No bytes follow the count, so it must be refused before the table of names is resized to it.
    append_section_count(huge_count, 0xFFFFFFFF);
    malformed("section count of 4 billion allocated before checking", huge_count);
    std::vector<uint8_t> long_name;
    append_section_count(long_name, 1);
    long_name.insert(long_name.end(), {9, 'a', 'b'});
    malformed("section name past the end", long_name);
    std::vector<uint8_t> p = one_entry_payload();  // 4 + 7 + 4 + 6 + 1 + 12 bytes
    malformed("int value cut by one byte", cut(p, 1));
    // Of the 34 bytes 22 remain, which is 4 + 7 + 4 + 6 + 1: everything but the 12 value bytes.
    malformed("record ends after its type byte", cut(p, 12));
    // 19 bytes remain: the key's length byte says 5, but just three letters follow.
    malformed("record ends inside its key name", cut(p, 15));
    // 14 bytes remain, three of the four index bytes. Dropping 23 would end the payload after the
    // section table, which is valid.
    malformed("record ends inside its section index", cut(p, 20));
    // A complete record comes first here, so a decoder that stored while still checking would
    // leave "noise" behind and fail the test for an empty store.
    std::vector<uint8_t> long_string = one_entry_payload();
    append_string_entry(long_string, 0, "path", "abcdef");
    malformed("string length past the end", cut(long_string, 1));
    std::vector<uint8_t> string_length_cut = one_entry_payload();
    // Index 0, an empty key name, the type byte, then two of the four length bytes.
    string_length_cut.insert(string_length_cut.end(), {0, 0, 0, 0, 0, 3, 0xFF, 0xFF});
    malformed("string length field itself cut off", string_length_cut);
    malformed("compressed item cut off at the end", hex_bytes("FF 01 00 00 00 00 FF"), true);
    malformed("copy reaching before the output", hex_bytes("FF 01 00 FF 09 02"), true);
    return cases;
}

TEST(BiniDecode, RejectsEachDamagedImageWholeWithItsReason) {
    for (const auto& c : reject_cases()) {
        std::vector<uint8_t> image = c.image;
        BiniStore store;
        // Starts as accepted, so a refusal that failed to set the reason would show.
        BiniReject reason = bini_accepted;
        EXPECT_EQ(bini_decode_reason(image, store, no_key, &reason), -1) << c.fault;
        EXPECT_EQ(reason, c.reason) << c.fault;
        EXPECT_TRUE(store.sections.empty()) << c.fault << ": a setter ran before the rejection";
    }
}

// count is the number of records read, while sections is the number of sections in the store
// afterwards; the two differ in several cases.
struct ValidCase {
    const char* fault;
    std::vector<uint8_t> image;
    int64_t count;
    std::vector<std::pair<std::string, std::string>> present;  // section, key holding an int
    size_t sections;
};

std::vector<ValidCase> valid_cases() {
    std::vector<ValidCase> cases;
    std::vector<uint8_t> p;
    append_section_count(p, 2);
    append_name(p, "option");
    append_name(p, "empty");
    append_int_entry(p, 0, "noise", 1);
    // Sections come into being through the setters alone, so "empty", which has no entry, does not
    // appear in the store.
    cases.push_back(
        {"section without entries recreated", image_of_payload(p, false, false), 1, {{"option", "noise"}}, 1});

    p.clear();
    append_section_count(p, 2);
    append_name(p, "dup");
    append_name(p, "dup");
    append_int_entry(p, 0, "a", 1);
    append_int_entry(p, 1, "b", 2);
    // Entries are stored by section name and not by table index, so indexes 0 and 1 both end up in
    // the one section "dup".
    cases.push_back(
        {"two records of one name not merged", image_of_payload(p, false, false), 2, {{"dup", "a"}, {"dup", "b"}}, 1});

    p.clear();
    append_section_count(p, 1);
    append_name(p, "s");
    // With one section in the table 0 is the only valid index, so -1 and 1 both fall to the
    // section with the empty name, and "s" is never created.
    append_int_entry(p, -1, "neg", 1);
    append_int_entry(p, 1, "past", 2);
    cases.push_back({"index outside the table not the section \"\"",
                     image_of_payload(p, false, false),
                     2,
                     {{"", "neg"}, {"", "past"}},
                     1});

    p.clear();
    append_section_count(p, 1);
    append_name(p, "s");
    p.insert(p.end(), {0, 0, 0, 0, 1, 'x', 9});  // type 9: nothing after the type byte
    append_int_entry(p, 0, "after", 5);
    // The unknown record counts towards the 2 but stores nothing. Skipping any further byte would
    // misplace the record after it.
    cases.push_back({"unknown type not counted or not skipped by its type byte alone",
                     image_of_payload(p, false, false),
                     2,
                     {{"s", "after"}},
                     1});

    p.clear();
    append_section_count(p, 1);
    append_name(p, "s");
    append_int_entry(p, 0, "k", 5);
    // Offset 13 is the first byte of the value: 4 for the count, 2 for the name "s", 4 for the
    // index, 2 for the key "k" and 1 for the type. An int is read from the 8 bytes behind the
    // length field.
    p[4 + 2 + 4 + 2 + 1] = 0x77;  // value length field
    std::vector<uint8_t> odd = image_of_payload(p, false, false);
    // The checksum covers what follows the header, so these bytes can change without a new sum.
    for (int i = 6; i < 22; ++i) odd[i] = 0xEE;  // plain_size and stored_size
    cases.push_back({"value length or size fields checked", odd, 1, {{"s", "k"}}, 1});

    p = one_entry_payload();
    cases.push_back({"scrambled flag ignored", image_of_payload(p, false, true), 1, {{"option", "noise"}}, 1});
    cases.push_back(
        {"compressed flag ignored", image_of_payload(compress_payload(p), true, false), 1, {{"option", "noise"}}, 1});
    // With both flags set the decoder must unscramble first, since the packed form is what was
    // scrambled.
    cases.push_back({"unscramble not done before expansion",
                     image_of_payload(compress_payload(p), true, true),
                     1,
                     {{"option", "noise"}},
                     1});

    p.clear();
    append_section_count(p, 0);
    cases.push_back({"count alone not a valid empty store", image_of_payload(p, false, false), 0, {}, 0});
    return cases;
}

TEST(BiniDecode, AcceptsOddButValidFiles) {
    for (const auto& c : valid_cases()) {
        std::vector<uint8_t> image = c.image;
        BiniStore store;
        EXPECT_EQ(bini_decode(image, store, no_key), c.count) << c.fault;
        EXPECT_EQ(store.sections.size(), c.sections) << c.fault;
        // No case stores -999, so getting it back means that the entry is missing or is not an
        // int.
        for (const auto& sk : c.present) EXPECT_NE(store_get_int(store, sk.first, sk.second, -999), -999) << c.fault;
    }
}

// The same key comes first as a string and then as an int, so the later record must replace the
// type along with the value. The count stays 2, because it counts records and not distinct keys.
TEST(BiniDecode, LaterRecordOfOneKeyWins) {
    std::vector<uint8_t> p;
    append_section_count(p, 1);
    append_name(p, "option");
    append_string_entry(p, 0, "noise", "x");
    append_int_entry(p, 0, "noise", 2);
    std::vector<uint8_t> image = image_of_payload(p, false, false);
    BiniStore store;
    ASSERT_EQ(bini_decode(image, store, no_key), 2);
    EXPECT_EQ(store_get_int(store, "option", "noise", 0), 2) << "records not applied in file order";
}

TEST(BiniDecode, KeyedFileReadsUnderItsKey) {
    BiniStore store;
    store_set_double(store, "a", "b", 2.5);
    const uint8_t key[9] = {'k', 'e', 'y', 1, 2, 3, 4, 5, 0};
    std::vector<uint8_t> image;
    bini_encode(store, true, key, image);
    BiniStore back;
    ASSERT_EQ(bini_decode(image, back, key), 1) << "keyed checksum or unscramble wrong";
    ASSERT_NE(find_entry(back, "a", "b"), nullptr);
    EXPECT_EQ(std::get<double>(find_entry(back, "a", "b")->value), 2.5);
}

#if defined(__SANITIZE_ADDRESS__)
#define BINI_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang is asked through __has_feature, in an #if of its own because a compiler without that macro
// could not parse the call.
#define BINI_UNDER_ASAN 1
#endif
#endif

// A 1.2 MB file that expands to 100 MB, under an address-space limit that cannot hold it.
TEST(BiniDecode, ExpansionBeyondMemoryIsARefusalNotACrash) {
#ifdef BINI_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves address space that a limit would break";
#else
    std::vector<uint8_t> packed{0xFF, 'a'};
    // 400000 items of three bytes make the 1.2 MB; at up to 85 bytes out for one in, they expand
    // to about 102 MB.
    for (int i = 0; i < 400000; ++i) packed.insert(packed.end(), {0xFF, 0x01, 0xFF});
    std::vector<uint8_t> image = image_of_payload(packed, true, false);
    long pages = 0;
    // The first number in statm is the size of the process's address space in pages, the quantity
    // that RLIMIT_AS limits.
    std::ifstream("/proc/self/statm") >> pages;
    struct rlimit saved, small;
    getrlimit(RLIMIT_AS, &saved);
    small = saved;
    // 48 MiB above the present size leaves room for small allocations but not for the expanded
    // payload. Just the soft limit is lowered, so that it can be raised again below.
    small.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (48 << 20);
    setrlimit(RLIMIT_AS, &small);
    BiniStore store;
    BiniReject reason = bini_accepted;
    int64_t result = bini_decode_reason(image, store, no_key, &reason);
    // Restored before the checks, so that gtest can allocate for its messages and later tests run
    // without the limit.
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(reason, bini_out_of_memory);
    EXPECT_TRUE(store.sections.empty());
#endif
}

}  // namespace
