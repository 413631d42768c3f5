// Tests of the console-break clean-up on Windows: the function itself, and Ctrl+C / Ctrl+Break sent to the program.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/files.h"
#include "upscaler/system/files.h"
#include "upscaler/image/png_write.h"
#include "upscaler/system/temp_cleanup.h"
#include "common/temp_name.h"
#include "common/wide_text_win32.h"

namespace {

std::string scratch_dir(const char* what) {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    const std::string dir = wide_to_utf8(base) + what + std::to_string(GetCurrentProcessId());
    CreateDirectoryW(utf8_to_wide(dir).c_str(), nullptr);
    return dir;
}

bool exists(const std::string& path) {
    return GetFileAttributesW(utf8_to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(TempCleanupWin32, RemovesTheArmedFileWhileItIsBeingWritten) {
    // Faults guarded: the file left because the writer still holds it open; a disarmed (finished)
    // result removed by a late break.
    const std::string dir = scratch_dir("temp_cleanup_test_");
    const std::string temp = dir + "\\.\xE7\x8C\xAB.png.part", kept = dir + "\\kept.png";
    temp_cleanup_arm(temp.c_str());
    const int fd = temp_file_create(temp);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(file_write_all(fd, reinterpret_cast<const unsigned char*>("rows"), 4), 0);
    EXPECT_EQ(temp_cleanup_run(), 0);
    file_close(fd);
    EXPECT_FALSE(exists(temp));

    const int kept_fd = temp_file_create(kept);
    ASSERT_GE(kept_fd, 0);
    file_close(kept_fd);
    temp_cleanup_arm(kept.c_str());
    temp_cleanup_disarm();
    EXPECT_EQ(temp_cleanup_run(), 0);
    EXPECT_TRUE(exists(kept));
    remove_file(kept);
    RemoveDirectoryW(utf8_to_wide(dir).c_str());
}

BOOL WINAPI ignore_event(DWORD) { return TRUE; }

// Starts the up-scaler in this console, its output thrown away; returns its process handle or null.
HANDLE start_upscaler(const std::string& input, const std::string& output) {
    const std::string exe = program_folder() + "\\" UPSCALER_EXE;
    std::wstring command = L"\"" + utf8_to_wide(exe) + L"\" -i \"" + utf8_to_wide(input) +
                           L"\" -m scale --scale_ratio 2 -j 1 -o \"" + utf8_to_wide(output) + L"\"";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = null;
    si.hStdError = null;
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(null);
    if (!started) return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// Wine 8 ends a process on Ctrl+C with status 0 rather than STATUS_CONTROL_C_EXIT, and cannot send Ctrl+Break.
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Whether the file exists and has rows in it: the up-scaler's probe of the output place makes an empty one first.
bool has_rows(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(utf8_to_wide(path).c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow > 0;
}

TEST(TempCleanupWin32, ConsoleBreakRemovesTheTemporaryFile) {
    // Faults guarded: Ctrl+C or Ctrl+Break in a console leaving a large hidden .name.part beside
    // the output. Needs a console: the test command runs this case in a pseudo-terminal.
    if (std::getenv("MIRELO_CONSOLE_TEST") == nullptr) GTEST_SKIP() << "run by the console test";
    const std::string dir = scratch_dir("console_break_test_");
    const std::string input = dir + "\\in.png", output = dir + "\\\xE7\x8C\xAB out.png";
    // The folder is named by the process id, which Wine gives out again: an earlier run's files are not this one's.
    remove_file(output);
    cv::Mat picture(900, 1200, CV_8UC3);
    cv::randu(picture, 0, 255);
    std::string reason;
    ASSERT_EQ(write_png_atomic(input, picture, &reason), 0) << reason;
    SetConsoleCtrlHandler(ignore_event, TRUE);  // the event goes to every process of the console
    std::vector<DWORD> events = {DWORD(CTRL_C_EVENT)};
    if (!under_wine()) events.push_back(DWORD(CTRL_BREAK_EVENT));
    for (DWORD event : events) {
        HANDLE child = start_upscaler(input, output);
        ASSERT_NE(child, nullptr);
        const DWORD pid = GetProcessId(child);
        bool writing = false;
        for (int i = 0; i < 24000 && !writing && WaitForSingleObject(child, 5) == WAIT_TIMEOUT; ++i)
            writing = has_rows(upscaler_temp_path(output, pid));
        EXPECT_TRUE(writing) << "the conversion ended before it could be stopped";
        ASSERT_TRUE(GenerateConsoleCtrlEvent(event, 0)) << GetLastError();
        ASSERT_EQ(WaitForSingleObject(child, 120000), WAIT_OBJECT_0);
        DWORD status = 0;
        GetExitCodeProcess(child, &status);
        CloseHandle(child);
        EXPECT_EQ(status, under_wine() ? 0 : DWORD(STATUS_CONTROL_C_EXIT)) << event;
        EXPECT_FALSE(exists(upscaler_temp_path(output, pid))) << event;
        EXPECT_FALSE(exists(output)) << event;
    }
    remove_file(input);
    RemoveDirectoryW(utf8_to_wide(dir).c_str());
}

}  // namespace
