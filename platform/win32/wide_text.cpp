// UTF-8 <-> UTF-16 through the system's own converters, and paths as the W calls should get them.
#include "platform/win32/wide_text.h"

#include <windows.h>

#include "common/windows_names.h"

// Both converters call the system twice: once with no buffer to learn the length, then again to
// fill a string of exactly that size. Lengths are passed explicitly, so embedded zeros are kept
// and no terminator is added to the count. Empty text returns early because the system call
// rejects a zero length.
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
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr, nullptr);
    return narrow;
}

// A path that is empty or cannot be converted reaches extended_length_path as an empty string.
std::wstring wide_path(const std::string& path) { return extended_length_path(utf8_to_wide(path)); }
