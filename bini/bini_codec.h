// Turning a store into a settings file image and back, and the transforms the file format uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bini/store_types.h"

// Why bini_decode rejected an image.
enum BiniReject {
    bini_accepted = 0,
    bini_too_short,          // under 32 bytes
    bini_bad_magic,          // does not start with "BINI"
    bini_checksum_mismatch,  // damaged, or written under another key
    bini_malformed_payload,  // a length, record or compressed item runs past the end, or a bad copy
    bini_out_of_memory,      // expanding or storing it needs more memory than there is
};
const char* bini_reject_text(BiniReject reason);

// Clears image and fills it with the whole file. -1 (image left empty) when a section or key name
// is over 255 bytes or a string over 4 GiB, which the format cannot hold; else 0.
int bini_encode(const BiniStore& store, bool scramble, const uint8_t* key, std::vector<uint8_t>& image);

// Checks the whole image, then fills an empty store through its setters, in file order.
// Returns the number of entry records, or -1 with no setter called. The image is consumed.
int64_t bini_decode(std::vector<uint8_t>& image, BiniStore& store, const uint8_t* key);
int64_t bini_decode_reason(std::vector<uint8_t>& image, BiniStore& store, const uint8_t* key, BiniReject* reason);

uint64_t payload_checksum(const uint8_t* bytes, size_t size);
uint64_t key_checksum(uint64_t value, const uint8_t* key);

// In place; the length does not change.
void scramble_payload(uint8_t* bytes, size_t size, const uint8_t* key);
void unscramble_payload(uint8_t* bytes, size_t size, const uint8_t* key);

// Expands the escape-byte form in place and returns the new length; -1 (buffer unchanged) when
// the form is malformed: empty, an item cut off, a copy reaching before the start of the output.
int64_t decompress_payload(std::vector<uint8_t>& bytes);

// Creates every folder named by a prefix of path that ends in '/' or '\\', shortest first.
void make_parent_dirs(const std::string& path);
