// UTF-8 <-> UTF-16 at the Windows boundary: the only place a string changes encoding.
#pragma once

#include <string>

std::wstring utf16_of(const std::string& utf8);
std::string utf8_of(const std::wstring& utf16);

// A UTF-8 path as the W calls should get it: UTF-16, and a path of kWindowsPlainPathLimit units or more in the
// extended-length form ("\\?\C:\..."), made absolute first when it is relative, so that it works whatever the
// system's long-path setting says. Shorter paths are left to the system's own parsing.
std::wstring system_path(const std::string& utf8);
