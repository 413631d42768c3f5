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

// Removes the temporary files write_file_atomic leaves beside path (PATH.tmp-PID) when its process was killed
// mid-write: those whose PID is not ours and for which process_alive(PID) gives 0. Returns how many went.
int remove_orphaned_temp_files(const std::string& path, int (*process_alive)(int pid));

// fsync, retried on EINTR: 0 or -1.
int sync_file(int fd);
