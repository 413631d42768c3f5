// UTF-8 inside both programs, UTF-16 at the Windows boundary: the one pair of conversions every W call goes
// through, and paths as the W calls should get them.
#pragma once

#include <string>

// Invalid UTF-8 bytes become U+FFFD; "" for "".
std::wstring utf8_to_wide(const std::string& text);
// Unpaired surrogates (possible in NTFS names) become U+FFFD; "" for L"".
std::string wide_to_utf8(const std::wstring& text);

// A UTF-8 path as a W call should get it. An absolute path too long for the plain form (windows_plain_path_limit
// units and more, CreateDirectoryW's limit) becomes extended-length, "\\?\C:\..." or "\\?\UNC\server\share\...",
// which reaches 32767 units whatever the system's long-path setting; the system reads that form literally, so "/"
// becomes "\", repeated separators go, and "." and ".." are resolved here, never above the drive or share. Shorter,
// relative and already extended paths only change encoding.
std::wstring wide_path(const std::string& path);

// As wide_path, but a long relative path (or one rooted on the current drive) is made absolute first, against the
// current folder, and then extended: for the up-scaler, whose paths come relative on its command line.
std::wstring full_wide_path(const std::string& path);
