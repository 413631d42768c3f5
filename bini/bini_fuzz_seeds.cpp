// Writes the fuzzer's seed files into the folder given as the only argument: valid settings files
// of every payload form (plain, scrambled, compressed) and every value type.
#include <cstdio>
#include <string>
#include <vector>

#include "bini/bini_codec.h"
#include "common/files.h"
#include "bini/store.h"
#include "bini/test_images.h"

// The result goes straight to main, which counts any non-zero value as a failure.
static int write_seed(const std::string& dir, const char* name, const std::vector<uint8_t>& image) {
    return write_file_atomic(dir + "/" + name, image);
}

static std::vector<uint8_t> default_settings_image() {
    BiniStore store;
    const char* keys[] = {"noise", "size", "output", "core", "caution", "eng"};
    const int64_t values[] = {0, 3, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i) store_set_int(store, "option", keys[i], values[i]);
    std::vector<uint8_t> image;
    // The store's own key is passed even without scrambling, because bini_encode mixes a set key
    // into the checksum in either case.
    bini_encode(store, false, store.scramble_key, image);
    return image;
}

// Built from raw records and not through a store, so it can hold an index outside the section
// table and a type code that bini_encode would not produce from the setters.
static std::vector<uint8_t> mixed_payload() {
    std::vector<uint8_t> p;
    append_section_count(p, 2);
    append_name(p, "option");
    append_name(p, "misc");
    append_int_entry(p, 0, "noise", -5);
    append_double_entry(p, 1, "ratio", -0.0);
    // The explicit length keeps the embedded zero byte; built from the literal alone, the string
    // would end after "a".
    append_string_entry(p, 1, "path", std::string("a\0b", 3));
    append_int_entry(p, 7, "orphan", 1);         // index past the table: section ""
    // By hand: int32 index 0, name length 1, the name "z", the type. An unknown type has no value
    // bytes, so the record is complete.
    p.insert(p.end(), {0, 0, 0, 0, 1, 'z', 9});  // unknown type code 9
    return p;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bini_fuzz_seeds DIR\n", stderr);
        return 2;
    }
    std::string dir = argv[1];
    // The trailing slash makes dir itself one of the parents in the path.
    make_parent_dirs(dir + "/");
    std::vector<uint8_t> compressed = compress_payload(mixed_payload());
    int failed = 0;
    // Collecting with |= lets the remaining seeds be written after one fails, and the failure
    // still reaches the exit code.
    failed |= write_seed(dir, "default_settings", default_settings_image());
    failed |= write_seed(dir, "mixed_plain", image_of_payload(mixed_payload(), false, false));
    failed |= write_seed(dir, "mixed_scrambled", image_of_payload(mixed_payload(), false, true));
    // The second argument marks the payload as compressed, the third asks for scrambling.
    failed |= write_seed(dir, "compressed", image_of_payload(compressed, true, false));
    failed |= write_seed(dir, "compressed_scrambled", image_of_payload(compressed, true, true));
    return failed ? 1 : 0;
}
