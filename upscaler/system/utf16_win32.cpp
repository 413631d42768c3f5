// UTF-8 <-> UTF-16 at the Windows boundary: the only place a string changes encoding.
#include "upscaler/system/utf16_win32.h"

#include <windows.h>

#include "common/windows_names.h"

std::wstring utf16_of(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &out[0], n);
  return out;
}

std::string utf8_of(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring system_path(const std::string& utf8) {
  const std::wstring wide = utf16_of(utf8);
  if (wide.size() < kWindowsPlainPathLimit) return wide;
  std::wstring extended = extended_length_path(wide);
  if (extended != wide || wide.compare(0, 4, L"\\\\?\\") == 0) return extended;
  // Relative, or rooted on the current drive: the full path first, which GetFullPathNameW makes at any length.
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), n, &full[0], nullptr);
  if (written == 0 || written >= n) return wide;
  full.resize(written);
  return extended_length_path(full);
}
