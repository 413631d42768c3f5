// The up-scaler's file-system calls on Windows: wide-character calls, so any Unicode name works.
//
// Descriptors are the C runtime's, over handles opened here, so writes go through _write.
#include "upscaler/system/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "common/wide_text_win32.h"
#include "common/windows_names.h"
#include "common/windows_errors_win32.h"

namespace {

int fail_with_last_error() {
    errno = errno_of_windows_error(GetLastError());
    return -1;
}

// As fail_with_last_error, for a call on path. Windows reports a path through a regular file as a missing
// folder; it is "Not a directory" there, as on POSIX, when the nearest existing folder above is a file.
int fail_with_last_error_on(const std::wstring& path) {
    const DWORD error = GetLastError();
    errno = errno_of_windows_error(error);
    if (error != ERROR_PATH_NOT_FOUND) return -1;
    for (size_t cut = path.find_last_of(L"\\/"); cut != std::wstring::npos && cut > 0;
         cut = path.find_last_of(L"\\/", cut - 1)) {
        const DWORD attributes = GetFileAttributesW(path.substr(0, cut).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) errno = ENOTDIR;
        break;
    }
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

FileKind kind_of_handle(HANDLE h) {
    switch (GetFileType(h)) {
        case FILE_TYPE_DISK: return file_kind_regular;
        case FILE_TYPE_CHAR: return file_kind_char_device;
        case FILE_TYPE_PIPE: return file_kind_fifo;
        default: return file_kind_other;
    }
}

// Opened for no access at all, shared every way: enough for its identity and type, and it disturbs no one.
HANDLE open_for_identity(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

FileKind file_kind(const std::string& path) {
    if (is_reserved_device_name(path)) return file_kind_reserved_name;
    const std::wstring wide = full_wide_path(path);
    if (is_device_path(wide)) return file_kind_other;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return file_kind_none;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return file_kind_folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return file_kind_char_device;
    return file_kind_regular;
}

int file_same(const std::string& a, const std::string& b) {
    if (is_reserved_device_name(a) || is_reserved_device_name(b)) return 0;
    const std::wstring wa = full_wide_path(a), wb = full_wide_path(b);
    if (is_device_path(wa) || is_device_path(wb)) return 0;
    HANDLE ha = open_for_identity(wa);
    if (ha == INVALID_HANDLE_VALUE) return 0;
    HANDLE hb = open_for_identity(wb);
    if (hb == INVALID_HANDLE_VALUE) {
        CloseHandle(ha);
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION ia, ib;
    const bool known = GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib);
    CloseHandle(ha);
    CloseHandle(hb);
    return known && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
                   ia.nFileIndexLow == ib.nFileIndexLow
               ? 1
               : 0;
}

std::FILE* file_open_read(const std::string& path) { return _wfopen(full_wide_path(path).c_str(), L"rb"); }

int file_read_all(const std::string& path, std::vector<unsigned char>* bytes, FileKind* refused) {
    const std::wstring wide = full_wide_path(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return -1;
    }
    // A console or a port is never opened: reading CON would wait for typing.
    if (is_reserved_device_name(path) || is_device_path(wide)) {
        if (refused != nullptr) *refused = is_device_path(wide) ? file_kind_other : file_kind_reserved_name;
        errno = 0;
        return -1;
    }
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail_with_last_error_on(wide);
    const FileKind kind = kind_of_handle(h);
    if (kind != file_kind_regular) {
        CloseHandle(h);
        if (refused != nullptr) *refused = kind;
        errno = 0;
        return -1;
    }
    bytes->clear();
    LARGE_INTEGER size;
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0 && size.QuadPart < (1LL << 40))
        bytes->reserve(size_t(size.QuadPart));
    unsigned char chunk[1 << 16];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, chunk, sizeof chunk, &n, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(h);
            errno = errno_of_windows_error(error);
            return -1;
        }
        if (n == 0) break;
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    CloseHandle(h);
    return 0;
}

bool file_is_regular(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(full_wide_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

uint64_t current_process_id() { return GetCurrentProcessId(); }

std::string program_folder() {
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, &buf[0], DWORD(buf.size()));
    if (n == 0 || n >= buf.size()) return ".";
    buf.resize(n);
    const size_t cut = buf.find_last_of(L"\\/");
    return cut == std::wstring::npos ? "." : wide_to_utf8(buf.substr(0, cut));
}

int temp_file_create(const std::string& path) {
    const std::wstring wide = full_wide_path(path);
    // A stale hidden file from a stopped run may be read-only or hidden; it is removed, not reused.
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(wide.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return fail_with_last_error_on(wide);
    // Shared for deletion, so that the console-break clean-up can remove it while rows are written.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail_with_last_error_on(wide);
    const int fd = _open_osfhandle(intptr_t(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        DeleteFileW(wide.c_str());
        errno = EMFILE;
        return -1;
    }
    return fd;
}

int file_write_all(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const unsigned chunk = unsigned(size < (1u << 30) ? size : (1u << 30));
        const int n = _write(fd, data, chunk);
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return -1;
        }
        data += n;
        size -= size_t(n);
    }
    return 0;
}

int file_sync_close(int fd) {
    if (!FlushFileBuffers(HANDLE(_get_osfhandle(fd)))) {
        const DWORD error = GetLastError();
        _close(fd);
        errno = errno_of_windows_error(error);
        return -1;
    }
    return _close(fd);
}

void file_close(int fd) { _close(fd); }

int file_replace(const std::string& temp, const std::string& target) {
    const std::wstring from = full_wide_path(temp), to = full_wide_path(target);
    // The moved file keeps its attributes: the result must not stay hidden.
    if (!SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL)) return fail_with_last_error();
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail_with_last_error();
    return 0;
}

// Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken, in the same step.
int file_place_new(const std::string& temp, const std::string& target) {
    const std::wstring from = full_wide_path(temp), to = full_wide_path(target);
    if (!SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL)) return fail_with_last_error();
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const int failed = fail_with_last_error();
        SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_HIDDEN);  // still the temporary file, out of sight
        return failed;
    }
    return 0;
}

FileStamp file_stamp(const std::string& path) {
    FileStamp stamp;
    if (is_reserved_device_name(path)) return stamp;
    const std::wstring wide = full_wide_path(path);
    if (is_device_path(wide)) return stamp;
    HANDLE h = open_for_identity(wide);
    if (h == INVALID_HANDLE_VALUE) return stamp;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) {
        stamp.exists = true;
        stamp.volume = info.dwVolumeSerialNumber;
        stamp.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        stamp.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        const FILETIME written = info.ftLastWriteTime;
        stamp.modified = int64_t((uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime);
    }
    CloseHandle(h);
    return stamp;
}

int file_remove(const std::string& path) {
    const std::wstring wide = full_wide_path(path);
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(wide.c_str()) ? 0 : fail_with_last_error();
}

bool file_is_folder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(full_wide_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int file_names_fit(const std::string& path, const std::string& sibling_name) {
    // NTFS and FAT count a name's length in UTF-16 units, 255 at most.
    const std::wstring wide = utf8_to_wide(path);
    const size_t cut = wide.find_last_of(L"\\/");
    const size_t name_units = cut == std::wstring::npos ? wide.size() : wide.size() - cut - 1;
    if (name_units > 255 || utf8_to_wide(sibling_name).size() > 255) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}
