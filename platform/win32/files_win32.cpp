// Files by UTF-8 name over the Win32 W calls: whole-file reads, crash-safe writes (temporary file,
// FlushFileBuffers, MoveFileExW), replacing renames, and the arguments from the wide command line.
#include "platform/files.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/win32/wide_text.h"

namespace {

// Shared so that a reader never blocks another program's writer, and a rename over the file still works.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Appends the file from its current position until ReadFile succeeds with zero bytes. On failure
// it returns -1 and leaves the part already read in bytes.
int read_all(HANDLE file, std::vector<uint8_t>& bytes) {
    LARGE_INTEGER size;
    // The size is only a hint that saves reallocations. The loop below decides where the file
    // ends, so a file that grows, or whose size can't be told, is still read through.
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0) bytes.reserve(static_cast<size_t>(size.QuadPart));
    uint8_t chunk[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr)) return -1;
        if (n == 0) return 0;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

int write_all(HANDLE file, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile counts in 32 bits, so each call is capped at 1 GiB and the cast can't
        // truncate: 2.5 GiB goes out as 1, 1 and 0.5.
        DWORD part = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD n = 0;
        // A successful write of zero bytes counts as failure, otherwise the loop would never
        // advance.
        if (!WriteFile(file, bytes.data() + done, part, &n, nullptr) || n == 0) return -1;
        done += n;
    }
    return 0;
}

// CREATE_NEW never opens an existing file, so a leftover is deleted and the second attempt creates
// a fresh one. Any other error ends the attempts at once.
HANDLE create_temp_beside(const std::wstring& temp) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        if (GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
        DeleteFileW(temp.c_str());  // left by an earlier crashed process with our id
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

bool is_absolute_path(const std::string& path) {
    if (path.size() >= 2 && is_path_separator(path[0]) && is_path_separator(path[1])) return true;  // \\server
    // A drive letter needs a separator after the colon: "C:\a" is absolute, but "C:a" depends on
    // that drive's current folder. The length test comes first and guards path[2].
    bool letter = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path[1] == ':' && is_path_separator(path[2]);
}

std::filesystem::path fs_path(const std::string& utf8) { return std::filesystem::u8path(utf8); }

std::string path_text(const std::filesystem::path& path) { return path.u8string(); }

std::FILE* open_file(const std::string& path, const char* mode) {
    // "N": not inherited by a child process.
    return _wfopen(utf8_to_wide(path).c_str(), utf8_to_wide(std::string(mode) + "N").c_str());
}

int replace_file(const std::string& from, const std::string& to) {
    BOOL moved = MoveFileExW(utf8_to_wide(from).c_str(), utf8_to_wide(to).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    return moved ? 0 : -1;
}

// Returns 0 when read, 1 when the file or its folder doesn't exist, and -1 on other failures, so
// callers can tell a missing file from an unreadable one.
int read_whole_file(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    HANDLE file = CreateFileW(utf8_to_wide(path).c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? 1 : -1;
    }
    int result = read_all(file, bytes);
    CloseHandle(file);
    return result;
}

// The name stays in the target's folder, so the rename never crosses volumes. Process 1234 writes
// "a.dat" through "a.dat.tmp-1234"; remove_orphaned_temp_files parses this form, so change both
// together.
std::string atomic_temp_path(const std::string& path) {
    return path + ".tmp-" + std::to_string(GetCurrentProcessId());
}

int write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::wstring temp = utf8_to_wide(atomic_temp_path(path));
    HANDLE file = create_temp_beside(temp);
    if (file == INVALID_HANDLE_VALUE) return -1;
    // The data is flushed before the rename, or a crash could leave the new name on incomplete
    // contents.
    bool ok = write_all(file, bytes) == 0 && FlushFileBuffers(file);
    // CloseHandle stands first so that it runs even after a failed write. The file was opened
    // without sharing, so it must be closed before it can be renamed or deleted.
    ok = CloseHandle(file) && ok;
    // Write-through: the rename is on disk when MoveFileExW returns.
    ok = ok && MoveFileExW(temp.c_str(), utf8_to_wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFileW(temp.c_str());
        return -1;
    }
    return 0;
}

// The narrow arguments are ignored because the ANSI code page can't hold every name. The program's
// own name is left out, and a failed parse gives an empty list.
std::vector<std::string> program_arguments(int, char**) {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back(wide_to_utf8(wide[i]));
    LocalFree(wide);
    return args;
}

int remove_orphaned_temp_files(const std::string& path, int (*process_alive)(int pid)) {
    size_t cut = path.find_last_of(path_separators);
    // The folder keeps its separator: "C:\d\a.dat" splits into "C:\d\" and the prefix
    // "a.dat.tmp-".
    std::string dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    std::string prefix = (cut == std::string::npos ? path : path.substr(cut + 1)) + ".tmp-";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(utf8_to_wide(dir + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    // Names are gathered first and deleted after the search is closed, so the folder doesn't
    // change under the enumeration.
    std::vector<std::string> orphans;
    do {
        std::string name = wide_to_utf8(found.cFileName);
        std::string digits = name.size() > prefix.size() ? name.substr(prefix.size()) : "";
        // Nine digits at most keep the number within int, so std::stoi can't throw.
        bool decimal = !digits.empty() && digits.size() <= 9 &&
                       digits.find_first_not_of("0123456789") == std::string::npos;
        // The system's wildcard match ignores case and may match short names, hence the exact
        // prefix check. In a do-while, continue still runs FindNextFileW.
        if (!decimal || name.compare(0, prefix.size(), prefix) != 0) continue;
        int pid = std::stoi(digits);
        // Only a process_alive result of 0 condemns a file; any other answer keeps it.
        if (pid > 0 && static_cast<DWORD>(pid) != GetCurrentProcessId() && process_alive(pid) == 0)
            orphans.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    int removed = 0;
    for (const std::string& orphan : orphans)
        if (DeleteFileW(utf8_to_wide(dir + orphan).c_str())) ++removed;
    return removed;
}

// Links are followed, so two paths to one file give the same volume and index. On failure id is
// left untouched.
int file_identity(const std::string& path, FileIdentity* id) {
    // No access rights asked: only the attributes are read. BACKUP_SEMANTICS opens folders too.
    HANDLE file = CreateFileW(utf8_to_wide(path).c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!ok) return -1;
    id->volume = info.dwVolumeSerialNumber;
    // Widened before the shift, since a 32-bit value can't be shifted by 32: high 1 and low 2 give
    // 0x100000002.
    id->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 0;
}

// The attributes are those of the entry itself, not of a link's target. Returns 1 for any reparse
// point, junctions included, and -1 when they can't be read.
int is_link_entry(const std::string& path) {
    DWORD attributes = GetFileAttributesW(utf8_to_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? 1 : 0;
}
