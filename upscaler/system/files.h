// The up-scaler's own file calls, beside the ones both programs share (common/files.h): the temporary file a
// result is written to through a descriptor, the program's folder and process id, and the length limits of names;
// one implementation per system.
//
// Failures return -1 with errno set, so callers name the reason with strerror on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// This process's id, as the system numbers it (it names the temporary file: common/temp_name.h).
uint64_t current_process_id();

// The folder the running program was started from, without a trailing separator.
std::string program_folder();

// Creates the temporary file a result is written to before it replaces the output, removing a
// stale one left by a stopped run first: a hidden file on Windows, the usual permissions on POSIX.
// Returns a descriptor for file_write_all, or -1.
int temp_file_create(const std::string& path);

// Writes all of data; -1 on a short or failed write.
int file_write_all(int fd, const unsigned char* data, size_t size);

// Flushes the file to the disk and closes it; -1 if either fails (closed in any case).
int file_sync_close(int fd);

// Closes without flushing, for a file that is being given up.
void file_close(int fd);

// 0 when path, and a file named sibling_name beside it, fit the file system's length limits;
// otherwise -1 with errno set (ENAMETOOLONG, or the system's reason for not telling).
int file_names_fit(const std::string& path, const std::string& sibling_name);
