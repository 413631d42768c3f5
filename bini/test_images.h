// Helpers for tests, fuzz seeds and benchmarks: hand-made settings file images, a compressor, temp folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A file image around payload (taken as the stored bytes) with flags and a checksum under the
// empty key. With scrambled, payload is given plain and scrambled here.
std::vector<uint8_t> image_of_payload(std::vector<uint8_t> payload, bool compressed, bool scrambled);

// Recomputes bytes 22..29 for the payload as it stands (empty key); images under 30 bytes stay.
void refresh_checksum(std::vector<uint8_t>& image);

// Payload pieces, little-endian like the file.
void append_section_count(std::vector<uint8_t>& payload, uint32_t count);
void append_name(std::vector<uint8_t>& payload, const std::string& name);
void append_int_entry(std::vector<uint8_t>& payload, int32_t section, const std::string& key, int64_t value);
void append_double_entry(std::vector<uint8_t>& payload, int32_t section, const std::string& key, double value);
void append_string_entry(std::vector<uint8_t>& payload, int32_t section, const std::string& key,
                         const std::string& value);

// Bytes from a text such as "00 61 62".
std::vector<uint8_t> hex_bytes(const std::string& text);

// The escape-byte compressed form of plain (the store never writes it; tests and benchmarks need
// compressed input). Greedy matching over the last 255 bytes; the escape is the rarest byte.
std::vector<uint8_t> compress_payload(const std::vector<uint8_t>& plain);

// A fresh empty folder under /tmp, for tests that write files.
std::string make_temp_dir();
// The whole file, or empty when it cannot be read.
std::vector<uint8_t> file_bytes(const std::string& path);
