// Machine facts, the start directory, the working directory, sleeping, whether a process lives and where files can
// be written, over the Win32 W calls.
#include "platform/services.h"

#include <windows.h>
#include <shlobj.h>

#include <cerrno>

#include "common/wide_text_win32.h"
#include "common/windows_errors_win32.h"

namespace {

// The installer writes this file beside the program; a portable copy has none.
constexpr const wchar_t* installed_marker = L"installed.txt";
constexpr const wchar_t* user_folder_name = L"mirelo_win_tandrup";

// The folder of our own executable, without a trailing separator; L"" when it cannot be read.
std::wstring program_folder_wide() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return L"";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);  // cut short: try a larger buffer
    }
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"" : path.substr(0, slash);
}

bool is_file(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Moves into folder, making it when make is set; 0, or why not as an errno value. CreateDirectoryW says "already
// exists" of a file too, and SetCurrentDirectoryW then refuses it; a file of the folder's name is told as such.
int enter_folder(const std::wstring& folder, bool make) {
    if (make && !CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return errno_of_windows_error(GetLastError());
    if (is_file(folder)) return ENOTDIR;
    return SetCurrentDirectoryW(folder.c_str()) ? 0 : errno_of_windows_error(GetLastError());
}

// %LOCALAPPDATA%\mirelo_win_tandrup; L"" when the system has no such place.
std::wstring user_folder() {
    PWSTR base = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base))) return L"";
    std::wstring folder = std::wstring(base) + L"\\" + user_folder_name;
    CoTaskMemFree(base);
    return folder;
}

}  // namespace

StartPlace enter_start_directory() {
    StartPlace place;
    std::wstring program = program_folder_wide();
    if (program.empty()) return place;
    // Portable: started from Explorer, a shortcut or a console anywhere, it keeps its files beside itself.
    // Installed under Program Files, which the user cannot write: the user's files go to their own folder.
    const bool installed = is_file(program + L"\\" + installed_marker);
    const std::wstring start = installed ? user_folder() : program;
    if (installed) place.program_dir = wide_to_utf8(program);
    if (start.empty()) {
        place.failed_dir = "%LOCALAPPDATA%\\" + wide_to_utf8(user_folder_name);
        place.error = ENOENT;
        return place;
    }
    place.error = enter_folder(start, installed);
    if (place.error != 0) place.failed_dir = wide_to_utf8(start);
    return place;
}

std::string start_directory() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    for (int attempt = 0; attempt < 3 && n > 0; ++attempt) {
        std::wstring dir(n, L'\0');
        DWORD written = GetCurrentDirectoryW(n, &dir[0]);
        if (written == 0) return "";
        if (written < n) {
            dir.resize(written);
            return wide_to_utf8(dir);
        }
        n = written;  // changed meanwhile and grew: written is the size needed now
    }
    return "";
}

int is_64bit_system() {
    // IsWow64Process alone says false in a 64-bit process, which would pick the 32-bit up-scaler.
    if (sizeof(void*) == 8) return 1;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? 1 : 0;
}

int processor_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

int set_working_directory(const std::string& dir) {
    if (dir.empty() || dir.find('\0') != std::string::npos) return -1;
    return SetCurrentDirectoryW(utf8_to_wide(dir).c_str()) ? 0 : -1;
}

void sleep_ms(int milliseconds) {
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

int process_alive(int pid) {
    if (pid <= 0) return 0;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED ? 1 : 0;  // someone else's
    bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running ? 1 : 0;
}

int folder_write_error(const std::string& dir) {
    if (dir.empty() || dir.find('\0') != std::string::npos) return ENOENT;
    DWORD attributes = GetFileAttributesW(wide_path(dir).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ENOENT;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
    // Windows' rights are too many to read off: try a file that goes when closed.
    const std::wstring probe = wide_path(dir + "\\.mirelo-write-probe-" + std::to_string(GetCurrentProcessId()));
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return 0;
    }
    DWORD error = GetLastError();
    if (error == ERROR_WRITE_PROTECT) return EROFS;
    if (error == ERROR_FILE_EXISTS) return 0;  // another of our probes: the folder takes files
    return EACCES;
}

int file_name_limit(const std::string& dir) {
    // In UTF-16 units, as file_name_length counts on Windows.
    std::wstring root(MAX_PATH, L'\0');
    DWORD limit = 0;
    if (GetVolumePathNameW(wide_path(dir).c_str(), &root[0], MAX_PATH) &&
        GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, &limit, nullptr, nullptr, 0) && limit > 0)
        return static_cast<int>(limit);
    return 255;
}
