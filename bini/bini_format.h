// The byte layout of a settings file ("option.bini"): a 30-byte header, then the payload.
#pragma once

#include <cstddef>
#include <cstdint>

// All integers are little-endian (see bytes.h); doubles are IEEE 754 in little-endian order.
//
// Header, 30 bytes:
//   offset  0, 4 bytes  magic        "BINI" (42 49 4E 49)
//   offset  4, 1 byte   compressed   0: plain payload; non-zero: escape-byte form (decompress.cpp). Written 0.
//   offset  5, 1 byte   scrambled    0: as is; non-zero: scrambled with the store's key (scramble.cpp)
//   offset  6, 8 bytes  plain_size   uint64, payload length before compression; never read back
//   offset 14, 8 bytes  stored_size  uint64, payload length as stored; never read back
//   offset 22, 8 bytes  checksum     uint64, payload_checksum of the stored payload, through key_checksum
//   offset 30, rest     payload
//
// Payload in plain form (empty when the store has no sections):
//   section count N      uint32
//   N section records    name length u8, name bytes; a section's index is its place in this table
//   entry records up to the end of the payload:
//     section index      int32; outside 0..N-1 it means the section named ""
//     key name length    u8, then the key name bytes
//     type               u8, a ValueType code
//     value              type 1: int32 length (written 8, never checked), int64
//                        type 2: int32 length (written 8, never checked), double
//                        type 3: uint32 byte length S, then S bytes
//                        other:  nothing; the next record starts right after the type byte

constexpr uint8_t bini_magic[4] = {'B', 'I', 'N', 'I'};

constexpr size_t bini_offset_compressed = 4;
constexpr size_t bini_offset_scrambled = 5;
constexpr size_t bini_offset_plain_size = 6;
constexpr size_t bini_offset_stored_size = 14;
constexpr size_t bini_offset_checksum = 22;
constexpr size_t bini_header_size = 30;

// Anything shorter is rejected before the magic is looked at.
constexpr size_t bini_min_file_size = 32;

// Names carry a one-byte length.
constexpr size_t bini_max_name_size = 255;

// Bytes after the type byte for the fixed-width values: int32 length, 8 value bytes.
constexpr size_t bini_fixed_value_size = 12;

// Key bytes used by scrambling and key_checksum; a key is set when its first byte is non-zero.
constexpr size_t bini_key_size = 8;
