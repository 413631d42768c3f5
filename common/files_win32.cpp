// Files by UTF-8 name over the Win32 W calls: what a path names, whole-file reads, crash-safe writes (temporary file,
// FlushFileBuffers, MoveFileExW), renames that put a file in place and removal. Names reach the system through
// full_wide_path, so that a long path works without the system's long-path setting, a relative one too.
#include "common/files.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>

#include "common/wide_text_win32.h"
#include "common/windows_errors_win32.h"
#include "common/windows_names.h"

namespace {

// Shared so that a reader never blocks another program's writer, and a rename over the file still works.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int read_all(HANDLE file, std::vector<uint8_t>& bytes) {
    LARGE_INTEGER size;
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
        DWORD part = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(file, bytes.data() + done, part, &n, nullptr) || n == 0) return -1;
        done += n;
    }
    return 0;
}

// Sets errno to the reason of a failed call (on path, when given: common/windows_errors_win32.h) and gives the
// system's words for it, when asked for them; always -1.
int failed(std::string* why, DWORD error, const std::wstring& path = std::wstring()) {
    if (why != nullptr) *why = windows_error_text(error);
    errno = path.empty() ? errno_of_windows_error(error) : errno_of_path_error(error, path);
    return -1;
}

// What stands at a path that is no file, refused unread: errno 0 and what it is in *why; always -1.
int refused(PathOther other, std::string* why) {
    if (why != nullptr) *why = std::string("not a file but ") + path_other_words(other);
    errno = 0;
    return -1;
}

// A path whose last name is one Windows keeps for a device ("con.png", "COM1.tar.gz "): it opens the device.
bool is_reserved_device_name(const std::string& path) {
    const size_t cut = path.find_last_of("\\/:");
    return is_windows_device_name(cut == std::string::npos ? path : path.substr(cut + 1));
}

// Paths in the device namespace (\\.\PIPE\..., \\.\COM1) name no file.
bool is_device_path(const std::wstring& path) {
    return path.size() >= 4 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/') &&
           path[2] == L'.' && (path[3] == L'\\' || path[3] == L'/');
}

// What a path names without asking the system, for the names that would open a device: other_none for any other.
PathOther other_by_name(const std::string& path, const std::wstring& wide) {
    if (is_device_path(wide)) return other_unknown;  // "\\.\NUL" too
    return is_reserved_device_name(path) ? other_reserved_name : other_none;
}

// The attributes SetFileAttributesW takes; the others (folder, reparse point, compression...) are the system's.
constexpr DWORD settable_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Sets path's settable attributes to those of attributes less the ones in dropped.
BOOL set_attributes_without(const std::wstring& path, DWORD attributes, DWORD dropped) {
    const DWORD kept = attributes & settable_attributes & ~dropped;
    return SetFileAttributesW(path.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
}

// Moves from to to (replacing what stands there with MOVEFILE_REPLACE_EXISTING in flags), written through: the move
// is on disk when MoveFileExW returns. A moved file keeps its attributes, so a hidden one (the up-scaler's temporary
// file) is shown first, and hidden again should the move fail. 0, or -1 with errno.
int move_into_place(const std::wstring& from, const std::wstring& to, DWORD flags) {
    const DWORD attributes = GetFileAttributesW(from.c_str());
    const bool hidden = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    if (hidden && !set_attributes_without(from, attributes, FILE_ATTRIBUTE_HIDDEN))
        return failed(nullptr, GetLastError());
    if (MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD error = GetLastError();
    if (hidden) set_attributes_without(from, attributes, 0);  // still the temporary file, out of sight
    return failed(nullptr, error);
}

std::wstring folder_of(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? L"" : path.substr(0, cut + 1);
}

// A symbolic link's reparse data (ntifs.h, which mingw-w64 keeps out of its user-mode headers).
struct SymbolicLinkReparse {
    ULONG tag;
    USHORT data_length, reserved;
    USHORT substitute_offset, substitute_length, print_offset, print_length;
    ULONG flags;
    WCHAR names[1];
};
constexpr ULONG link_relative = 1;

// What a link holds, for a link whose target is not there: the name it gives, read in the link's folder when
// relative. "" when it is no symbolic link or cannot be read.
std::wstring dangling_link_target(const std::wstring& link) {
    HANDLE file = CreateFileW(link.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return L"";
    std::vector<uint8_t> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    BOOL read = DeviceIoControl(file, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                static_cast<DWORD>(buffer.size()), &got, nullptr);
    CloseHandle(file);
    const auto* data = reinterpret_cast<const SymbolicLinkReparse*>(buffer.data());
    if (!read || got < sizeof(SymbolicLinkReparse) || data->tag != IO_REPARSE_TAG_SYMLINK) return L"";
    const WCHAR* names = data->names;
    std::wstring target(names + data->print_offset / sizeof(WCHAR), data->print_length / sizeof(WCHAR));
    if (target.empty())
        target.assign(names + data->substitute_offset / sizeof(WCHAR), data->substitute_length / sizeof(WCHAR));
    return (data->flags & link_relative) != 0 ? folder_of(link) + target : target;
}

// The file path finally names: for a symbolic link (a reparse point), the file at its end, or for a dangling one
// the file it names; path itself otherwise. A rename over the link would replace the link.
std::wstring final_file(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
    HANDLE file = CreateFileW(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::wstring target = dangling_link_target(path);
        return target.empty() ? path : target;
    }
    std::wstring name(32768, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, &name[0], static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (length == 0 || length >= name.size()) return path;
    name.resize(length);
    return name;
}

int64_t ticks_of(FILETIME t) { return static_cast<int64_t>((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime); }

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
    bool letter = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path[1] == ':' && is_path_separator(path[2]);
}

std::filesystem::path fs_path(const std::string& utf8) { return std::filesystem::u8path(utf8); }

std::string path_text(const std::filesystem::path& path) { return path.u8string(); }

std::FILE* open_file(const std::string& path, const char* mode) {
    // "N": not inherited by a child process.
    return _wfopen(full_wide_path(path).c_str(), utf8_to_wide(std::string(mode) + "N").c_str());
}

// A name may lead to something that is no file on disk (a pipe or a device through a link): such a handle is
// refused before anything is written to it.
std::FILE* open_regular_file_to_append(const std::string& path, bool* not_a_file) {
    if (not_a_file != nullptr) *not_a_file = false;
    const std::wstring wide = full_wide_path(path);
    HANDLE file =
        CreateFileW(wide.c_str(), FILE_APPEND_DATA, share_all, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD attributes = GetFileAttributesW(wide.c_str());
        if (not_a_file != nullptr && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            *not_a_file = true;
        return nullptr;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        if (not_a_file != nullptr) *not_a_file = true;
        CloseHandle(file);
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "ab");
    if (stream == nullptr) _close(fd);
    return stream;
}

int replace_file(const std::string& from, const std::string& to) {
    return move_into_place(full_wide_path(from), full_wide_path(to), MOVEFILE_REPLACE_EXISTING);
}

// Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken, in the same step.
int rename_no_replace(const std::string& from, const std::string& to) {
    return move_into_place(full_wide_path(from), full_wide_path(to), 0);
}

// A console or a port is never opened: reading CON would wait for typing. Anything else that is no file on disk
// (a pipe, a device reached through a link) is told by its handle before a byte is read.
int read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string* why) {
    bytes.clear();
    const std::wstring wide = full_wide_path(path);
    const PathOther device = other_by_name(path, wide);
    if (device != other_none) return refused(device, why);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        failed(why, error, wide);
        // A folder cannot be opened so: ERROR_ACCESS_DENIED, in the system's words for the reason.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) errno = EISDIR;
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 1 : -1;
    }
    const DWORD type = GetFileType(file);
    if (type != FILE_TYPE_DISK) {
        CloseHandle(file);
        return refused(type == FILE_TYPE_CHAR   ? other_char_device
                       : type == FILE_TYPE_PIPE ? other_fifo
                                                : other_unknown,
                       why);
    }
    int result = read_all(file, bytes);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (result == 0) return 0;
    bytes.clear();
    return failed(why, error);
}

std::string atomic_temp_path(const std::string& path) { return path + ".tmp-" + std::to_string(GetCurrentProcessId()); }

int write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why) {
    // A link is written through: the temporary file goes beside the file it names (already in the extended form).
    const std::wstring named = full_wide_path(path);
    const std::wstring target = final_file(named);
    const std::wstring temp = target == named ? full_wide_path(atomic_temp_path(path))
                                              : target + L".tmp-" + std::to_wstring(GetCurrentProcessId());
    HANDLE file = create_temp_beside(temp);
    if (file == INVALID_HANDLE_VALUE) return failed(why, GetLastError());
    bool ok = write_all(file, bytes) == 0 && FlushFileBuffers(file);
    DWORD error = GetLastError();
    if (!CloseHandle(file) && ok) {
        ok = false;
        error = GetLastError();
    }
    // Write-through: the rename is on disk when MoveFileExW returns.
    if (ok && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temp.c_str());
        return failed(why, error);
    }
    return 0;
}

int remove_orphaned_temp_files(const std::string& path, int (*process_alive)(int pid)) {
    size_t cut = path.find_last_of(path_separators);
    std::string dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    std::string prefix = (cut == std::string::npos ? path : path.substr(cut + 1)) + ".tmp-";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(full_wide_path(dir + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    std::vector<std::string> orphans;
    do {
        std::string name = wide_to_utf8(found.cFileName);
        std::string digits = name.size() > prefix.size() ? name.substr(prefix.size()) : "";
        bool decimal =
            !digits.empty() && digits.size() <= 9 && digits.find_first_not_of("0123456789") == std::string::npos;
        if (!decimal || name.compare(0, prefix.size(), prefix) != 0) continue;
        int pid = std::stoi(digits);
        if (pid > 0 && static_cast<DWORD>(pid) != GetCurrentProcessId() && process_alive(pid) == 0)
            orphans.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    int removed = 0;
    for (const std::string& orphan : orphans)
        if (DeleteFileW(full_wide_path(dir + orphan).c_str())) ++removed;
    return removed;
}

FileStamp file_stamp(const std::string& path) {
    FileStamp stamp;
    const std::wstring wide = full_wide_path(path);
    if (other_by_name(path, wide) != other_none) return stamp;
    // No access rights asked: only the attributes are read, and no one is disturbed. BACKUP_SEMANTICS opens folders
    // too.
    HANDLE file = CreateFileW(wide.c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return stamp;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info)) {
        stamp.exists = true;
        stamp.identity.volume = info.dwVolumeSerialNumber;
        stamp.identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        stamp.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        stamp.modified = ticks_of(info.ftLastWriteTime);
    }
    CloseHandle(file);
    return stamp;
}

int is_link_entry(const std::string& path) {
    DWORD attributes = GetFileAttributesW(full_wide_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? 1 : 0;
}

namespace {

PathKind kind_of_attributes(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return path_link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return path_folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return path_other;
    return path_file;
}

}  // namespace

PathFacts path_facts(const std::string& path, bool follow_links) {
    PathFacts facts;
    const std::wstring wide = full_wide_path(path);
    // Asked about such a name, the system answers for the device.
    facts.other = other_by_name(path, wide);
    if (facts.other != other_none) {
        facts.kind = path_other;
        return facts;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return facts;
    facts.kind = kind_of_attributes(data.dwFileAttributes);
    if (facts.kind == path_link && follow_links) {
        // What the link names: opened through it, as the system follows it.
        HANDLE file =
            CreateFileW(wide.c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return PathFacts();
        BY_HANDLE_FILE_INFORMATION info;
        const BOOL ok = GetFileInformationByHandle(file, &info);
        CloseHandle(file);
        if (!ok) return PathFacts();
        facts.kind = kind_of_attributes(info.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_REPARSE_POINT));
        data.nFileSizeHigh = info.nFileSizeHigh;
        data.nFileSizeLow = info.nFileSizeLow;
        data.ftLastWriteTime = info.ftLastWriteTime;
    }
    if (facts.kind == path_other) facts.other = other_char_device;  // FILE_ATTRIBUTE_DEVICE
    if (facts.kind == path_file) {
        facts.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        facts.modified = ticks_of(data.ftLastWriteTime);
    }
    return facts;
}

int list_folder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* why) {
    std::string pattern = folder;
    if (pattern.empty() || !is_path_separator(pattern.back())) pattern += '\\';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(full_wide_path(pattern + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // An empty folder still lists "." and "..": no file at all means no folder there.
        return failed(why, error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
    }
    entries->clear();
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        entries->push_back({wide_to_utf8(name), kind_of_attributes(found.dwFileAttributes)});
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    return error == ERROR_NO_MORE_FILES ? 0 : failed(why, error);
}

int remove_file(const std::string& path) {
    const std::wstring wide = full_wide_path(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool known = attributes != INVALID_FILE_ATTRIBUTES;
    if (known && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            errno = EISDIR;
            return -1;
        }
        // A folder link is removed as a folder, without touching what it names.
        return RemoveDirectoryW(wide.c_str()) ? 0 : failed(nullptr, GetLastError(), wide);
    }
    // DeleteFileW refuses a read-only file; the attribute comes back should the file stay all the same. A link's own
    // attributes are left alone.
    const bool read_only =
        known && (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (read_only) set_attributes_without(wide, attributes, FILE_ATTRIBUTE_READONLY);
    if (DeleteFileW(wide.c_str())) return 0;
    const DWORD error = GetLastError();
    if (read_only) set_attributes_without(wide, attributes, 0);
    return failed(nullptr, error, wide);
}

int make_folder(const std::string& path) {
    if (CreateDirectoryW(full_wide_path(path).c_str(), nullptr)) return 0;
    return GetLastError() == ERROR_ALREADY_EXISTS && path_facts(path).kind == path_folder ? 0 : -1;
}
