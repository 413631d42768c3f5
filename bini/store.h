// The settings store: stores reached by handle, their typed values, and the settings accessors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "bini/store_types.h"

// --- Handle layer ---

// Every open store, under its handle (1..32767). Emptied, without saving, at process exit.
extern std::unordered_map<int, std::unique_ptr<BiniStore>> handle_table;
constexpr size_t max_open_stores = 25600;

// The program's settings file, in its start directory.
constexpr const char* settings_file_name = "option.bini";

// Opens settings_file_name in the working directory.
int store_open();
// Opens any settings file. Missing file: a handle to an empty store named file_name.
// -1 when 25600 stores are open, when the file exists but cannot be read, or when it is rejected.
int store_open_file(const std::string& file_name);
// True when the file exists and reads whole but its contents are refused (damaged or foreign); false for a
// good file, a missing one, or one that cannot be read at all. Tells why store_open_file gave -1.
bool store_file_rejected(const std::string& file_name);
// Writes the store to its file_name through a temporary file and a rename (through a symbolic link: to the file it
// names): 0, or -1 with the old file left whole (unknown handle, no file name, a name over 255 bytes, any I/O
// failure) and, when why is given, the reason in words for the user: the system's for an I/O failure.
// Another program (a second copy in the same start directory) may have saved the file meanwhile: what is written is
// the file as it is on disk at that moment, with this store's changes since it was read or last saved put into it
// and the entries the file lacks added (merge_changes). A file that is missing or holds no settings gets the store
// whole.
int store_save(int handle, std::string* why = nullptr);
// The store's values as they stand count as the file's: none is a change to save over another program's.
void store_forget_changes(int handle);

// Into on_disk: every entry of store that changed (store.changed) or that on_disk lacks, in store's order; the
// others keep on_disk's values.
void merge_changes(const BiniStore& store, BiniStore* on_disk);
// Unknown handles change nothing.
void store_close(int handle);
bool store_is_open(int handle);
// The store behind a handle, or nullptr.
BiniStore* store_from_handle(int handle);

// The save of store_save for a store outside the handle table (the bini tool uses it).
int store_write_file(const BiniStore& store, std::string* why = nullptr);

// --- Value layer ---

// The default when the section or key is missing or holds a double or string; never adds anything.
int64_t store_get_int(const BiniStore& store, const std::string& section, const std::string& key,
                      int64_t default_value);
// Setters create the section and entry as needed and replace a value of any type.
void store_set_int(BiniStore& store, const std::string& section, const std::string& key, int64_t value);
void store_set_double(BiniStore& store, const std::string& section, const std::string& key, double value);
void store_set_string(BiniStore& store, const std::string& section, const std::string& key, const std::string& value);
// Empties the store: no file name, no key, no sections.
void store_reset(BiniStore& store);
void release_value(BiniEntry& entry);

// --- Settings accessors: the store in settings_handle, section "option" ---

extern int settings_handle;  // -1 when no store
int64_t option_get_int(const char* key, int64_t default_value);
int option_set_int(const char* key, int64_t value);  // 0, or -1 when settings_handle is not open
