// GetLastError() codes as errno values, for the messages and the tests both programs share with POSIX, and in the
// system's words.
#include "common/windows_errors_win32.h"

#include <windows.h>

#include <cerrno>
#include <string>

#include "common/wide_text_win32.h"

int errno_of_windows_error(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_COMMITMENT_LIMIT: return ENOMEM;
        // Short of handles or quota, and Wine's report of a new process that died while it was being set up:
        // worth another try a moment later.
        case ERROR_INTERNAL_ERROR:
        case ERROR_NO_SYSTEM_RESOURCES:
        case ERROR_NOT_ENOUGH_QUOTA: return EAGAIN;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DIRECTORY: return ENOTDIR;  // a file where a folder should be
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH: return ENOEXEC;
        case ERROR_INVALID_PARAMETER: return EINVAL;
        default: return EIO;
    }
}

std::string windows_error_text(unsigned long error) {
    wchar_t* text = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, DWORD(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
    if (text != nullptr) LocalFree(text);
    while (!words.empty() &&
           (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' ' || words.back() == L'.'))
        words.pop_back();
    if (words.empty()) return "system error " + std::to_string(error);
    return wide_to_utf8(words);
}

int errno_of_path_error(unsigned long error, const std::wstring& path) {
    if (error != ERROR_PATH_NOT_FOUND) return errno_of_windows_error(error);
    for (size_t cut = path.find_last_of(L"\\/"); cut != std::wstring::npos && cut > 0;
         cut = path.find_last_of(L"\\/", cut - 1)) {
        const DWORD attributes = GetFileAttributesW(path.substr(0, cut).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
        break;
    }
    return errno_of_windows_error(error);
}
