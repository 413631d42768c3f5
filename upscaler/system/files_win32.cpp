// The up-scaler's own file calls on Windows: wide-character calls, so any Unicode name works.
//
// Descriptors are the C runtime's, over handles opened here, so writes go through _write.
#include "upscaler/system/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "common/files.h"
#include "common/wide_text_win32.h"
#include "common/windows_errors_win32.h"

namespace {

// The last error, for a call on path, as errno; always -1.
int fail_on(const std::wstring& path) {
    errno = errno_of_path_error(GetLastError(), path);
    return -1;
}

}  // namespace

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
    // A stale file from a stopped run, read-only or hidden as it may be, is removed, not reused.
    if (remove_file(path) != 0 && errno != ENOENT) return -1;
    const std::wstring wide = full_wide_path(path);
    // Shared for deletion, so that the console-break clean-up can remove it while rows are written.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail_on(wide);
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
