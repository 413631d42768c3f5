// UTF-8 <-> UTF-16 through the system's own converters, and paths as the W calls should get them.
#include "common/wide_text_win32.h"

#include <windows.h>

#include "common/windows_names.h"

// Each conversion calls its system converter twice: first without a buffer to learn the length,
// then to fill a string of exactly that length. Lengths are passed explicitly, so embedded NULs
// are converted too and no terminator is counted. The path functions convert first, then leave the
// extended form to extended_length_path.
std::wstring utf8_to_wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string wide_to_utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr, nullptr);
    return narrow;
}

std::wstring wide_path(const std::string& path) { return extended_length_path(utf8_to_wide(path)); }

std::wstring full_wide_path(const std::string& path) {
    const std::wstring wide = utf8_to_wide(path);
    if (wide.size() < windows_plain_path_limit) return wide;
    std::wstring extended = extended_length_path(wide);
    // Unchanged text means either no absolute root or an already extended path; the prefix test
    // lets the second kind return before GetFullPathNameW.
    if (extended != wide || wide.compare(0, 4, L"\\\\?\\") == 0) return extended;
    // Relative, or rooted on the current drive: the full path first, which GetFullPathNameW makes at any length.
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    // The first call's count includes the terminating NUL and this one's does not, so success
    // gives written below n.
    if (written == 0 || written >= n) return wide;
    full.resize(written);
    return extended_length_path(full);
}
