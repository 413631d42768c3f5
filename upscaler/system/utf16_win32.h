// UTF-8 <-> UTF-16 at the Windows boundary: the only place a string changes encoding.
#pragma once

#include <string>

std::wstring utf16_of(const std::string& utf8);
std::string utf8_of(const std::wstring& utf16);
