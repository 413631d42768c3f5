// The process's environment and the user's cache folder, on Windows.
//
// OpenCV reads its settings with the C runtime's getenv, so they are set through the runtime (_putenv_s), which
// also sets the process's own environment.
#include "upscaler/system/environment.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/wide_text_win32.h"

namespace {

bool is_ascii(const std::wstring& text) {
    for (wchar_t c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

int env_set(const char* name, const std::string& value) { return _putenv_s(name, value.c_str()) == 0 ? 0 : -1; }

bool env_is_set(const char* name) { return std::getenv(name) != nullptr; }

std::string user_cache_folder() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local == nullptr || local[0] == 0) return "";
    std::wstring folder = local;
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    if (is_ascii(folder)) return wide_to_utf8(folder);
    // The library opens its cache with narrow-character calls, in the ANSI code page: a name beyond ASCII (the
    // user's own name in the path) is given in its short form, which is ASCII wherever short names are kept.
    std::vector<wchar_t> buf(32768);
    const DWORD n = GetShortPathNameW(folder.c_str(), buf.data(), DWORD(buf.size()));
    if (n == 0 || n >= buf.size()) return "";
    const std::wstring short_form(buf.data(), n);
    return is_ascii(short_form) ? wide_to_utf8(short_form) : "";
}

std::string user_cache_subfolder(const std::string& relative) {
    std::string folder = user_cache_folder();
    if (folder.empty()) return "";
    for (size_t start = 0;;) {
        const std::wstring wide = full_wide_path(folder);
        if (!CreateDirectoryW(wide.c_str(), nullptr)) {
            const DWORD attributes = GetFileAttributesW(wide.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "";
        }
        if (start > relative.size()) return folder;
        const size_t end = std::min(relative.find('/', start), relative.size());
        folder += "\\" + relative.substr(start, end - start);
        start = end + 1;
    }
}
