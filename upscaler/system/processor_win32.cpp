// The processor's name on Windows, as the system keeps it in the registry.
#include "upscaler/system/processor.h"

#include <windows.h>

#include "common/wide_text_win32.h"

std::string processor_name() {
    wchar_t name[256] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", L"ProcessorNameString",
                     RRF_RT_REG_SZ, nullptr, name, &size) != ERROR_SUCCESS)
        return "";
    std::string text = wide_to_utf8(name);
    // Some makers pad the name with blanks.
    const size_t start = text.find_first_not_of(' '), end = text.find_last_not_of(' ');
    return start == std::string::npos ? "" : text.substr(start, end - start + 1);
}
