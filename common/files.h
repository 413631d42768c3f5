// Files and paths by their UTF-8 names on every system: separators, std::filesystem paths, whole-file reads,
// crash-safe whole-file writes and replacing renames.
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

// Renames from over to, replacing an existing file in one step: 0 or -1.
int replace_file(const std::string& from, const std::string& to);

// 0 with the file's bytes; 1 when there is no such file; -1 when it exists but cannot be read, with the system's
// reason in *why when why is given.
int read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string* why = nullptr);

// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path. When path is a
// symbolic link, the file at the link's end (for a dangling link, the one it names) is written that way in its own
// folder and the link stays. 0, or -1 with the file as it was, no temporary file left behind and the system's
// reason in *why when why is given.
int write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why = nullptr);

// Renames from to to only when to does not exist, in one step: 0, or -1 (to exists, or any other failure).
int rename_no_replace(const std::string& from, const std::string& to);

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

// 0 with *id for the file or folder path names, links followed; -1 when it cannot be reached.
int file_identity(const std::string& path, FileIdentity* id);

// What a path names. A link is followed to what it names, or, with follow_links false, reported as a link itself:
// a symbolic link, and on Windows any reparse point (junctions too). modified is the last change in the system's own
// units, good only for telling whether it changed; size and modified are those of a file.
enum PathKind : uint8_t { path_missing, path_file, path_folder, path_link, path_other };
struct PathFacts {
    PathKind kind = path_missing;
    uint64_t size = 0;
    int64_t modified = 0;
};
PathFacts path_facts(const std::string& path, bool follow_links = true);

// One entry of a folder, as its listing tells it: a link is path_link, whatever it names.
struct FolderEntry {
    std::string name;
    PathKind kind = path_other;
};
// The entries of a folder without "." and "..", in the system's order: 0, or -1 with the system's reason in *why.
int list_folder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* why);

// Removes a file or a link (never a folder): 0, or -1.
int remove_file(const std::string& path);

// Makes a folder in an existing one: 0, also when a folder is already there; -1 otherwise.
int make_folder(const std::string& path);

// 1 when path itself is a link to elsewhere: a symbolic link, and on Windows any reparse point (junctions
// too); 0 when it is not; -1 when it cannot be read.
int is_link_entry(const std::string& path);
