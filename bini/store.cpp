// The handle layer: the table of open stores, opening a settings file, saving and closing.
#include "bini/store.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "bini/bini_codec.h"
#include "platform/files.h"

std::unordered_map<int, std::unique_ptr<BiniStore>> handle_table;

static const char* const settings_file_name = "option.bini";

// The C library's generator, never seeded, cut to 0..32767 (glibc's rand() yields 31 bits).
// The caller guarantees a free handle exists (at most 25599 of 32767 are taken).
static int draw_handle() {
    int candidate = 0;
    while (candidate == 0 || handle_table.count(candidate) != 0) candidate = std::rand() % 32768;
    return candidate;
}

BiniStore* store_from_handle(int handle) {
    auto it = handle_table.find(handle);
    return it == handle_table.end() ? nullptr : it->second.get();
}

bool store_is_open(int handle) { return handle_table.count(handle) != 0; }

int store_open() { return store_open_file(settings_file_name); }

// An existing file that cannot be read is refused rather than treated as missing: a later save
// would otherwise replace settings that were only unreadable for a moment.
int store_open_file(const std::string& file_name) {
    if (handle_table.size() >= max_open_stores) return -1;
    std::vector<uint8_t> image;
    int read = read_whole_file(file_name, image);
    if (read < 0) return -1;
    auto store = std::make_unique<BiniStore>();
    if (read == 0 && bini_decode(image, *store, store->scramble_key) < 0) return -1;
    store->file_name = file_name;
    int handle = draw_handle();
    handle_table.emplace(handle, std::move(store));
    return handle;
}

// Read whole, then refused by the decoder: the file is there and readable, and its bytes are no settings file.
bool store_file_rejected(const std::string& file_name) {
    std::vector<uint8_t> image;
    if (read_whole_file(file_name, image) != 0) return false;
    BiniStore store;
    try {
        return bini_decode(image, store, store.scramble_key) < 0;
    } catch (const std::bad_alloc&) {
        return false;  // out of memory says nothing about the file
    }
}

static int save_failed(std::string* why, const char* reason) {
    if (why != nullptr) *why = reason;
    return -1;
}

int store_write_file(const BiniStore& store, std::string* why) {
    if (store.file_name.empty()) return save_failed(why, "no file name");
    std::vector<uint8_t> image;
    try {
        if (bini_encode(store, store.scramble_key[0] != 0, store.scramble_key, image) < 0)
            return save_failed(why, "a name or text in the settings is too long");
    } catch (const std::bad_alloc&) {
        return save_failed(why, "out of memory");  // no room for the image: the old file stays
    }
    make_parent_dirs(store.file_name);
    return write_file_atomic(store.file_name, image, why);
}

int store_save(int handle, std::string* why) {
    BiniStore* store = store_from_handle(handle);
    if (store == nullptr) return save_failed(why, "no such settings store");
    return store_write_file(*store, why);
}

void store_close(int handle) {
    auto it = handle_table.find(handle);
    if (it == handle_table.end()) return;
    store_reset(*it->second);
    handle_table.erase(it);
}
