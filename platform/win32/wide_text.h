// UTF-8 inside the program, UTF-16 at the Windows boundary: the two conversions every W call goes through.
#pragma once

#include <string>

// Invalid UTF-8 bytes become U+FFFD; "" for "".
std::wstring utf8_to_wide(const std::string& text);
// Unpaired surrogates (possible in NTFS names) become U+FFFD; "" for L"".
std::string wide_to_utf8(const std::wstring& text);
