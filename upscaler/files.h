// The few file-system calls the up-scaler makes, over UTF-8 paths; one implementation per system.
//
// Failures return -1 (or null) with errno set, so callers name the reason with strerror as before.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// fopen(path, "rb").
std::FILE* file_open_read(const std::string& path);

// The whole file; a folder is a failure (EISDIR).
int file_read_all(const std::string& path, std::vector<unsigned char>* bytes);

// Whether path names an existing regular file.
bool file_is_regular(const std::string& path);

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

// Puts a finished temporary file in place of target in one step, visible, and makes the change
// last across a power cut as far as the system allows.
int file_replace(const std::string& temp, const std::string& target);

int file_remove(const std::string& path);

// Whether path names an existing folder.
bool file_is_folder(const std::string& path);

// 0 when path, and a file named sibling_name beside it, fit the file system's length limits;
// otherwise -1 with errno set (ENAMETOOLONG, or the system's reason for not telling).
int file_names_fit(const std::string& path, const std::string& sibling_name);
