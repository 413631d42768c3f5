// What the Win32 kit's tests share: a fixture with an open window, a private temporary folder, pictures written
// as BMP files, and a pump that waits for a condition.
#pragma once

#include "platform/kit_test_fixture.h"
#include "common/wide_text_win32.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline HWND test_window() { return static_cast<HWND>(main_window_handle()); }

// A fresh folder under the temporary folder, with a name outside every ANSI code page; removed with its files.
class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, base);
        static int serial = 0;
        std::wstring name = std::wstring(base) + L"kit test \u732B \U0001F431 " +
                            std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
        CreateDirectoryW(name.c_str(), nullptr);
        path_ = wide_to_utf8(name);
    }
    ~TempFolder() {
        for (const std::string& file : files_) DeleteFileW(utf8_to_wide(file).c_str());
        RemoveDirectoryW(utf8_to_wide(path_).c_str());
    }
    std::string file(const std::string& name) {
        std::string full = path_ + "\\" + name;
        files_.push_back(full);
        return full;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// A 32-bit BMP of the given 0xAARRGGBB pixels, rows top-down; BI_BITFIELDS so that the alpha channel counts.
inline bool write_bmp(const std::string& path, int width, int height, const std::vector<uint32_t>& argb) {
    BITMAPV4HEADER info = {};
    info.bV4Size = sizeof info;
    info.bV4Width = width;
    info.bV4Height = -height;
    info.bV4Planes = 1;
    info.bV4BitCount = 32;
    info.bV4V4Compression = BI_BITFIELDS;
    info.bV4RedMask = 0x00FF0000;
    info.bV4GreenMask = 0x0000FF00;
    info.bV4BlueMask = 0x000000FF;
    info.bV4AlphaMask = 0xFF000000;
    info.bV4CSType = 0x73524742;  // LCS_sRGB
    BITMAPFILEHEADER head = {};
    head.bfType = 0x4D42;
    head.bfOffBits = sizeof head + sizeof info;
    head.bfSize = DWORD(head.bfOffBits + argb.size() * 4);
    HANDLE file = CreateFileW(utf8_to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    bool ok = WriteFile(file, &head, sizeof head, &wrote, nullptr) &&
              WriteFile(file, &info, sizeof info, &wrote, nullptr) &&
              WriteFile(file, argb.data(), DWORD(argb.size() * 4), &wrote, nullptr);
    CloseHandle(file);
    return ok;
}

// Handles messages until the condition holds or the time is up; true when it held.
inline bool pump_until(const std::function<bool()>& condition, int timeout_ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

inline std::string test_font_path() { return KIT_TEST_FONT; }
