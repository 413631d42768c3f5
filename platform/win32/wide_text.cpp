// UTF-8 <-> UTF-16 through the system's own converters, and paths as the W calls should get them.
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <vector>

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

namespace {

// CreateDirectoryW's limit: a folder's path leaves room for an 8.3 name below it.
constexpr size_t plain_path_limit = MAX_PATH - 12;

bool is_separator(wchar_t ch) { return ch == L'\\' || ch == L'/'; }

// Where a separator or the end comes at or after from.
size_t next_separator(const std::wstring& path, size_t from) {
    while (from < path.size() && !is_separator(path[from])) ++from;
    return from;
}

// The extended root of an absolute path ("\\?\C:\" or "\\?\UNC\server\share\"), with where the rest begins; ""
// for a path that has no such root (relative, drive-relative, rooted on the current drive, a share without a name).
std::wstring extended_root(const std::wstring& path, size_t* rest) {
    const bool letter =
        path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    if (letter && path[1] == L':' && is_separator(path[2])) {
        *rest = 3;
        return L"\\\\?\\" + path.substr(0, 2) + L"\\";
    }
    if (path.size() < 3 || !is_separator(path[0]) || !is_separator(path[1]) || is_separator(path[2])) return L"";
    // "\\?\..." and "\\.\...": already the system's own forms.
    if ((path[2] == L'?' || path[2] == L'.') && path.size() > 3 && is_separator(path[3])) return L"";
    const size_t server_end = next_separator(path, 2);
    const size_t share_end = next_separator(path, server_end + 1);
    if (server_end >= path.size() || share_end == server_end + 1) return L"";
    *rest = share_end;
    return L"\\\\?\\UNC\\" + path.substr(2, server_end - 2) + L"\\" +
           path.substr(server_end + 1, share_end - server_end - 1) + L"\\";
}

}  // namespace

std::wstring wide_path(const std::string& path) {
    std::wstring wide = utf8_to_wide(path);
    if (wide.size() < plain_path_limit) return wide;
    size_t rest = 0;
    std::wstring extended = extended_root(wide, &rest);
    if (extended.empty()) return wide;
    // The names below the root, "." and ".." resolved as the plain form would have.
    std::vector<std::wstring> names;
    for (size_t at = rest; at < wide.size();) {
        const size_t end = next_separator(wide, at);
        const std::wstring name = wide.substr(at, end - at);
        if (name == L"..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != L".") {
            names.push_back(name);
        }
        at = end + 1;
    }
    for (size_t i = 0; i < names.size(); ++i) extended += (i > 0 ? L"\\" : L"") + names[i];
    if (!names.empty() && is_separator(wide.back())) extended += L'\\';
    return extended;
}
