// Whole-file reads and crash-safe whole-file writes for settings files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 0 with the file's bytes; 1 when there is no such file; -1 when it exists but cannot be read.
int read_whole_file(const std::string& path, std::vector<uint8_t>& bytes);

// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path.
// 0, or -1 with path as it was and no temporary file left behind.
int write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes);

// fsync, retried on EINTR: 0 or -1.
int sync_file(int fd);
