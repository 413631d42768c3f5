// Tests of typed get and set on one store: defaults on mismatch, no side effects, replacement, reset.
#include <gtest/gtest.h>

#include "bini/bini_codec.h"
#include "bini/store.h"

namespace {

// Runs the typed setters and store_get_int on fresh stores and checks what is left in the maps and
// order lists. The table test lets each row's prepare fill a store, then reads one int with
// default 77 and compares the counts of sections and entries around that read. The other tests
// cover replacement across value types, the encoded image after a failed get, and reuse after
// store_reset.
struct GetCase {
    const char* fault;
    void (*prepare)(BiniStore&);
    const char* section;
    const char* key;
    int64_t expected;  // with the default 77
};

TEST(StoreValues, GetIntReturnsTheDefaultUnlessAnIntIsThere) {
    const std::vector<GetCase> cases = {
        {"missing section not the default", [](BiniStore&) {}, "option", "noise", 77},
        {"missing key not the default", [](BiniStore& s) { store_set_int(s, "option", "size", 1); }, "option", "noise",
         77},
        {"double read as an int", [](BiniStore& s) { store_set_double(s, "option", "noise", 2.0); }, "option", "noise",
         77},
        {"string read as an int", [](BiniStore& s) { store_set_string(s, "option", "noise", "2"); }, "option", "noise",
         77},
        {"key case ignored", [](BiniStore& s) { store_set_int(s, "option", "Noise", 2); }, "option", "noise", 77},
        {"section case ignored", [](BiniStore& s) { store_set_int(s, "Option", "noise", 2); }, "option", "noise", 77},
        {"stored int not returned", [](BiniStore& s) { store_set_int(s, "option", "noise", -2); }, "option", "noise",
         -2},
        {"later set did not replace a string",
         [](BiniStore& s) {
             // The types differ here, so set_value must find that out before it reads the variant:
             // std::get for an int64_t would throw while a string is held.
             store_set_string(s, "option", "noise", "x");
             store_set_int(s, "option", "noise", 5);
         },
         "option", "noise", 5},
    };
    for (const auto& c : cases) {
        BiniStore store;
        c.prepare(store);
        // Counted after prepare, so only the get can change the numbers; an inserting lookup would
        // turn the first row's 0 sections into 1.
        size_t sections = store.sections.size();
        size_t entries = 0;
        for (const auto& s : store.sections) entries += s.second.entries.size();
        EXPECT_EQ(store_get_int(store, c.section, c.key, 77), c.expected) << c.fault;
        size_t entries_after = 0;
        for (const auto& s : store.sections) entries_after += s.second.entries.size();
        EXPECT_EQ(store.sections.size(), sections) << c.fault << ": a get added a section";
        EXPECT_EQ(entries_after, entries) << c.fault << ": a get added an entry";
    }
}

TEST(StoreValues, SetReplacesAnyTypeAndEndsWithTheNewType) {
    BiniStore store;
    store_set_int(store, "s", "k", 1);
    // Long enough to live on the heap, so the next set also has to release memory.
    store_set_string(store, "s", "k", std::string(1000, 'x'));
    store_set_double(store, "s", "k", 0.5);
    store_set_int(store, "s", "k", 9);
    const BiniEntry& e = store.sections.at("s").entries.at("k");
    EXPECT_EQ(e.type, value_int) << "type code not updated";
    EXPECT_EQ(std::get<int64_t>(e.value), 9);
    EXPECT_EQ(store.sections.at("s").entries.size(), 1u) << "replacement added an entry";
    // find_or_add_entry lists a key only when try_emplace inserted it, so four sets leave one
    // pointer.
    EXPECT_EQ(store.sections.at("s").entry_order.size(), 1u) << "replacement listed the key twice for the file";
}

TEST(StoreValues, GetOnMissingSectionIsNotSaved) {
    BiniStore store;
    store_set_int(store, "option", "noise", 0);
    store_get_int(store, "ghost", "k", 0);
    std::vector<uint8_t> image;
    bini_encode(store, false, store.scramble_key, image);
    // Built from a range, not a C string, so zero bytes in the image do not cut the search short.
    std::string text(image.begin(), image.end());
    EXPECT_EQ(text.find("ghost"), std::string::npos) << "a get created a section that got written";
}

TEST(StoreValues, ResetEmptiesTheStore) {
    BiniStore store;
    store.file_name = "x.bini";
    store.scramble_key[0] = 'k';
    store_set_string(store, "a", "b", "c");
    store_set_int(store, "d", "e", 1);
    store_reset(store);
    EXPECT_TRUE(store.sections.empty());
    EXPECT_TRUE(store.section_order.empty()) << "file order still points at freed sections";
    EXPECT_TRUE(store.file_name.empty());
    EXPECT_EQ(store.scramble_key[0], 0);
    // Section "a" must be inserted and listed anew here, as the reset dropped its node and the
    // pointer to it.
    store_set_int(store, "a", "b", 2);  // usable again after a reset
    EXPECT_EQ(store_get_int(store, "a", "b", 0), 2);
}

}  // namespace
