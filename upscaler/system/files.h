// The few file-system calls the up-scaler makes, over UTF-8 paths; one implementation per system.
//
// Failures return -1 (or null) with errno set, so callers name the reason with strerror on every system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What stands at a path, links followed. A device or a pipe would never end a read, or would block it, and
// a rename over one would replace the system's node with a picture: only regular files are read or replaced.
// On Windows a name the system keeps for a device (CON, NUL, COM1, ...) is a reserved name wherever it is.
enum FileKind {
    file_kind_none,  // nothing there (or a dangling link)
    file_kind_regular,
    file_kind_folder,
    file_kind_char_device,
    file_kind_block_device,
    file_kind_fifo,
    file_kind_socket,
    file_kind_reserved_name,
    file_kind_other,
};

FileKind file_kind(const std::string& path);

// "a character device", "a named pipe (FIFO)", ... for messages.
inline const char* file_kind_words(FileKind kind) {
    switch (kind) {
        case file_kind_none: return "nothing";
        case file_kind_regular: return "a file";
        case file_kind_folder: return "a folder";
        case file_kind_char_device: return "a character device";
        case file_kind_block_device: return "a block device";
        case file_kind_fifo: return "a named pipe (FIFO)";
        case file_kind_socket: return "a socket";
        case file_kind_reserved_name: return "a device name reserved by Windows";
        case file_kind_other: break;
    }
    return "something other than a file";
}

// 1 when a and b name the same existing file, however reached (links, other spellings): the device and
// inode on POSIX, the volume serial number and file index on Windows. 0 otherwise.
int file_same(const std::string& a, const std::string& b);

// fopen(path, "rb").
std::FILE* file_open_read(const std::string& path);

// The whole file; a folder is a failure (EISDIR). Anything else that is not a regular file is refused
// as soon as it is opened, without waiting for a writer or reading from it: -1 with errno 0 and *refused
// (when given) saying what it is.
int file_read_all(const std::string& path, std::vector<unsigned char>* bytes, FileKind* refused = nullptr);

// Whether path names an existing regular file.
bool file_is_regular(const std::string& path);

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

// Puts a finished temporary file in place of target in one step, visible, and makes the change
// last across a power cut as far as the system allows.
int file_replace(const std::string& temp, const std::string& target);

// As file_replace, but only where nothing stands at target: the check and the rename are one step, so a
// file that appears there meanwhile is never replaced (-1 with EEXIST).
int file_place_new(const std::string& temp, const std::string& target);

// Which file stands at a path (links followed) and how it was when looked at: the device and inode on
// POSIX, the volume serial number and file index on Windows, with its size and last write. Two stamps
// that are equal mean the same file, unchanged in between.
struct FileStamp {
    bool exists = false;
    uint64_t volume = 0, index = 0, size = 0;
    int64_t modified = 0;
};
inline bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.exists == b.exists && a.volume == b.volume && a.index == b.index && a.size == b.size &&
           a.modified == b.modified;
}
FileStamp file_stamp(const std::string& path);

int file_remove(const std::string& path);

// Whether path names an existing folder.
bool file_is_folder(const std::string& path);

// 0 when path, and a file named sibling_name beside it, fit the file system's length limits;
// otherwise -1 with errno set (ENAMETOOLONG, or the system's reason for not telling).
int file_names_fit(const std::string& path, const std::string& sibling_name);
