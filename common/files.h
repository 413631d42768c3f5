// Files and paths by their UTF-8 names on every system, the one set of file calls of both programs: separators,
// std::filesystem paths, what a path names, which file it is, whole-file reads, crash-safe whole-file writes, the
// renames that put a file in place, removing and making.
//
// A call that fails sets errno on every system, so that a caller can name the reason with strerror; those that take
// a why also put the system's own words there (on Windows, the system's messages, in its language).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
inline constexpr char path_separator = '\\';
inline constexpr const char* path_separators = "\\/";  // Windows takes either; we write '\'
#else
inline constexpr char path_separator = '/';
inline constexpr const char* path_separators = "/";  // a backslash is an ordinary name byte here
#endif

inline bool is_path_separator(char ch) {
    for (const char* s = path_separators; *s != '\0'; ++s)
        if (ch == *s) return true;
    return false;
}

// A UTF-8 file name's length as file systems count it: bytes on POSIX, UTF-16 units on Windows.
inline size_t file_name_length(const std::string& name) {
#ifdef _WIN32
    size_t units = 0;
    for (unsigned char ch : name) {
        if ((ch & 0xC0) != 0x80) ++units;  // a character's first byte
        if ((ch & 0xF8) == 0xF0) ++units;  // beyond the BMP: a surrogate pair
    }
    return units;
#else
    return name.size();
#endif
}

// "/x" on POSIX; "C:\x", "C:/x" and "\\server\share" on Windows.
bool is_absolute_path(const std::string& path);

// A std::filesystem path from a UTF-8 name and back. A path built from a plain std::string reads it in the
// ANSI code page on Windows, which loses every name outside it; these never do.
std::filesystem::path fs_path(const std::string& utf8);
std::string path_text(const std::filesystem::path& path);

// fopen by UTF-8 name; the handle is never inherited by a child process.
std::FILE* open_file(const std::string& path, const char* mode);

// Opens path for appending, making it when it is missing, without waiting on anything: what stands there must be a
// regular file, and anything else (a named pipe, a device, a folder) is refused at once, never written to. The
// handle is never inherited. nullptr on failure, with *not_a_file (when given) true when it was such a refusal.
std::FILE* open_regular_file_to_append(const std::string& path, bool* not_a_file = nullptr);

// Renames from over to, replacing what stands there in one step, and makes the change last across a power cut as
// far as the system allows (the folder is flushed on POSIX, the move written through on Windows). On Windows the
// file keeps its attributes but for hidden: a file put in place shows (the up-scaler makes its temporary file
// hidden). 0, or -1 with errno.
int replace_file(const std::string& from, const std::string& to);

// As replace_file, but only where nothing stands at to: the check and the rename are one step, so a file that
// appears there meanwhile is never replaced (-1 with EEXIST), and from stays as it was, hidden if it was.
int rename_no_replace(const std::string& from, const std::string& to);

// The whole file at path, links followed: 0 with its bytes; 1 when there is no such file (nothing there, or a path
// through a regular file); -1 when it cannot be read. Only a file is read: a folder is a failure (EISDIR), and
// anything else (a named pipe, a device; on Windows a device name) is refused as soon as it is opened, without
// waiting for a writer or reading from it, with errno 0 and *why "not a file but " and what it is. Otherwise errno
// and *why (when why is given) hold the reason of a failure.
int read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string* why = nullptr);

// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path. When path is a
// symbolic link, the file at the link's end (for a dangling link, the one it names) is written that way in its own
// folder and the link stays. 0, or -1 with the file as it was, no temporary file left behind and the system's
// reason in *why when why is given.
int write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why = nullptr);

// The temporary name write_file_atomic uses for path (PATH.tmp-PID, unique to this process).
std::string atomic_temp_path(const std::string& path);

// Removes the temporary files write_file_atomic leaves beside path (PATH.tmp-PID; for a symbolic link, beside the
// file at its end) when its process was killed mid-write: those whose PID is not ours and for which process_alive(PID) gives 0. Returns how many went.
int remove_orphaned_temp_files(const std::string& path, int (*process_alive)(int pid));

// What makes two paths the same file, however they are spelt or linked: device and inode on POSIX, volume serial
// number and file index on Windows.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
};
inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
}

// Which file or folder stands at a path (links followed) and how it was when looked at, all from one look: its
// identity, size and last write (in the system's own units, good only for telling whether it changed). Two stamps
// that are equal mean the same file, unchanged in between. On Windows a device name or a device path is nothing
// (opening one opens the device).
struct FileStamp {
    bool exists = false;
    FileIdentity identity;  // both 0 when nothing is there
    uint64_t size = 0;
    int64_t modified = 0;
};
inline bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.exists == b.exists && a.identity == b.identity && a.size == b.size && a.modified == b.modified;
}
FileStamp file_stamp(const std::string& path);

// What a path names. A link is followed to what it names, or, with follow_links false, reported as a link itself:
// a symbolic link, and on Windows any reparse point (junctions too). modified is the last change in the system's own
// units, good only for telling whether it changed; size and modified are those of a file.
enum PathKind : uint8_t { path_missing, path_file, path_folder, path_link, path_other };
// What a path_other is. A device or a pipe would never end a read, or would block it, and a rename over one would
// replace the system's node with a file, so they are told apart for the messages that refuse them. On Windows a name
// the system keeps for a device (CON, NUL, COM1, ...: common/windows_names.h) is a reserved name in any folder.
enum PathOther : uint8_t {
    other_none,  // the path is no path_other
    other_char_device,
    other_block_device,
    other_fifo,
    other_socket,
    other_reserved_name,
    other_unknown,
};
struct PathFacts {
    PathKind kind = path_missing;
    PathOther other = other_none;
    uint64_t size = 0;
    int64_t modified = 0;
};
PathFacts path_facts(const std::string& path, bool follow_links = true);

// "a character device", "a named pipe (FIFO)", ... for messages.
inline const char* path_other_words(PathOther other) {
    switch (other) {
        case other_char_device: return "a character device";
        case other_block_device: return "a block device";
        case other_fifo: return "a named pipe (FIFO)";
        case other_socket: return "a socket";
        case other_reserved_name: return "a device name reserved by Windows";
        case other_none:
        case other_unknown: break;
    }
    return "something other than a file";
}

// One entry of a folder, as its listing tells it: a link is path_link, whatever it names.
struct FolderEntry {
    std::string name;
    PathKind kind = path_other;
};
// The entries of a folder without "." and "..", in the system's order: 0, or -1 with the system's reason in *why.
int list_folder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* why);

// Removes a file or a link, a link to a folder too, without touching what a link names; never a folder (EISDIR). On
// Windows a read-only file is removed all the same (the attribute of a folder is never touched). 0, or -1 with errno.
int remove_file(const std::string& path);

// Makes a folder in an existing one: 0, also when a folder is already there; -1 otherwise.
int make_folder(const std::string& path);

// 1 when path itself is a link to elsewhere: a symbolic link, and on Windows any reparse point (junctions
// too); 0 when it is not; -1 when it cannot be read.
int is_link_entry(const std::string& path);
