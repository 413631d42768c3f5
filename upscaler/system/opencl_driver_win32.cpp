// What identifies the OpenCL driver on Windows: the OpenCL.dll that LoadLibrary would find, the drivers the
// registry lists for the Khronos loader and, under Wine, the host's ICD files behind Wine's opencl.dll.
#include "upscaler/system/opencl_driver.h"

#include <windows.h>

#include <cstdlib>

#include "common/files.h"
#include "upscaler/net/opencl_icd.h"
#include "upscaler/system/files.h"
#include "common/wide_text_win32.h"

namespace {

std::string system_folder(UINT(WINAPI* get)(LPWSTR, UINT)) {
    wchar_t buf[MAX_PATH + 1];
    const UINT n = get(buf, MAX_PATH + 1);
    return n > 0 && n <= MAX_PATH ? wide_to_utf8(std::wstring(buf, n)) : "";
}

// The folders LoadLibrary searches for a bare name, in its order with safe DLL search on: the program's folder, the
// system folders, the current folder, then PATH.
std::vector<std::string> dll_folders() {
    std::vector<std::string> folders = {program_folder(), system_folder(GetSystemDirectoryW)};
    const std::string windows = system_folder(GetWindowsDirectoryW);
    if (!windows.empty()) folders.insert(folders.end(), {windows + "\\System", windows});
    wchar_t current[MAX_PATH + 1];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, current);
    if (n > 0 && n <= MAX_PATH) folders.push_back(wide_to_utf8(std::wstring(current, n)));
    const wchar_t* path = _wgetenv(L"PATH");
    std::string rest = path != nullptr ? wide_to_utf8(path) : "";
    for (size_t end; !rest.empty(); rest.erase(0, end == std::string::npos ? rest.size() : end + 1)) {
        end = rest.find(';');
        const std::string folder = rest.substr(0, end);
        if (!folder.empty()) folders.push_back(folder);
    }
    return folders;
}

void add_dll(DriverFiles* files) {
    // OpenCV loads OPENCV_OPENCL_RUNTIME, else OpenCL.dll (core/src/opencl/runtime).
    const char* runtime = std::getenv("OPENCV_OPENCL_RUNTIME");
    const std::string name = runtime != nullptr && runtime[0] != 0 ? runtime : "OpenCL.dll";
    add_found_library("dll", name, "", dll_folders(), "\\/", files);
}

// The Khronos loader's list: each value's name is a driver's DLL.
void add_registered_vendors(DriverFiles* files) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Khronos\\OpenCL\\Vendors", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[32768];
        DWORD length = 32768;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::string dll = wide_to_utf8(std::wstring(name, length));
        files->key += "vendor " + dll + " " + file_stamp_words(dll) + "\n";
    }
    RegCloseKey(key);
}

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

DriverFiles opencl_driver_files() {
    DriverFiles files;
    add_dll(&files);
    add_registered_vendors(&files);
    if (under_wine()) {
        // Wine's own opencl.dll opens the host's libOpenCL.so.1, whose drivers are the host's: their files are on drive
        // Z:. Wine may take its own DLL for one found elsewhere, so they count whichever was found; a message names
        // them only behind Wine's.
        DriverFiles host;
        add_icd_files("Z:", {"libOpenCL.so.1"}, &host);
        files.key += host.key;
        const std::string own = system_folder(GetSystemDirectoryW) + "\\";
        if (!files.names.empty() && files.names[0].size() > own.size() &&
            CompareStringOrdinal(utf8_to_wide(files.names[0].substr(0, own.size())).c_str(), -1,
                                 utf8_to_wide(own).c_str(), -1, TRUE) == CSTR_EQUAL)
            files.names.insert(files.names.end(), host.names.begin(), host.names.end());
    }
    return files;
}

// The time in the system's 100-nanosecond ticks since 1601.
std::string file_stamp_words(const std::string& path) {
    const PathFacts facts = path_facts(path);
    if (facts.kind != path_file) return "";
    return std::to_string(facts.size) + " " + std::to_string(facts.modified);
}
