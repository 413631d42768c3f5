// The handle layer: the table of open stores, opening a settings file, saving and closing.
#include "bini/store.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>
#include <vector>

#include "bini/bini_codec.h"
#include "common/files.h"

std::unordered_map<int, std::unique_ptr<BiniStore>> handle_table;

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
    store->changed.clear();  // as the file has them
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

// The file as it is on disk at the moment of saving, when it is a settings file: 0 with *on_disk filled; -1 when it
// is missing, cannot be read or holds no settings (the store is then written whole, as a first save, and meets the
// same fate).
static int read_file_as_it_is(const BiniStore& store, BiniStore* on_disk) {
    std::vector<uint8_t> image;
    if (store.file_name.empty() || read_whole_file(store.file_name, image) != 0) return -1;
    try {
        if (bini_decode(image, *on_disk, store.scramble_key) < 0) return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
    on_disk->file_name = store.file_name;
    std::copy(std::begin(store.scramble_key), std::end(store.scramble_key), std::begin(on_disk->scramble_key));
    return 0;
}

int store_save(int handle, std::string* why) {
    BiniStore* store = store_from_handle(handle);
    if (store == nullptr) return save_failed(why, "no such settings store");
    BiniStore on_disk;
    int result;
    if (read_file_as_it_is(*store, &on_disk) == 0) {
        merge_changes(*store, &on_disk);
        result = store_write_file(on_disk, why);
    } else {
        result = store_write_file(*store, why);
    }
    if (result == 0) store->changed.clear();
    return result;
}

void store_forget_changes(int handle) {
    BiniStore* store = store_from_handle(handle);
    if (store != nullptr) store->changed.clear();
}

void store_close(int handle) {
    auto it = handle_table.find(handle);
    if (it == handle_table.end()) return;
    store_reset(*it->second);
    handle_table.erase(it);
}
