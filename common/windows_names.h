// How Windows reads names and paths: the device names it keeps in every folder, and the extended-length form of a
// long path. Plain C++, so that the up-scaler, the front end and their tests on either system share one rule.
#pragma once

#include <string>
#include <vector>

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 (the digit also as ¹ ² ³) name devices in every folder, with any extension,
// in any case, and with trailing dots and blanks dropped: "con.png", "COM1.tar.gz " and "prn  .png" open the
// device, not a file. NAME is one UTF-8 file name, without its folder.
inline bool is_windows_device_name(std::string name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& ch : stem)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    if (stem.size() < 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)) return false;
    const std::string digit = stem.substr(3);
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\u00b9" || digit == "\u00b2" ||
           digit == "\u00b3";
}

namespace windows_names_detail {

inline bool is_separator(wchar_t ch) { return ch == L'\\' || ch == L'/'; }

// Where a separator or the end comes at or after from.
inline size_t next_separator(const std::wstring& path, size_t from) {
    while (from < path.size() && !is_separator(path[from])) ++from;
    return from;
}

// The extended root of an absolute path ("\\?\C:\" or "\\?\UNC\server\share\"), with where the rest begins; ""
// for a path that has no such root (relative, drive-relative, rooted on the current drive, a share without a name,
// or a path already in one of the system's own forms).
inline std::wstring extended_root(const std::wstring& path, size_t* rest) {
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

}  // namespace windows_names_detail

// CreateDirectoryW's limit (MAX_PATH - 12): a folder's path leaves room for an 8.3 name below it.
inline constexpr size_t windows_plain_path_limit = 260 - 12;

// A UTF-16 path as the W calls should get it. An absolute path too long for the plain form (windows_plain_path_limit
// units and more) becomes extended-length, "\\?\C:\..." or "\\?\UNC\server\share\...", which reaches 32767 units
// whatever the system's long-path setting says; the system reads that form literally, so "/" becomes "\", repeated
// separators go, and "." and ".." are resolved here, never above the drive or share. Shorter, relative and already
// extended paths are returned as they are.
inline std::wstring extended_length_path(const std::wstring& wide) {
    using namespace windows_names_detail;
    if (wide.size() < windows_plain_path_limit) return wide;
    size_t rest = 0;
    std::wstring extended = extended_root(wide, &rest);
    if (extended.empty()) return wide;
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
