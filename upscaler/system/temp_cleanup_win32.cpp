// Removes a half-written temporary file when Ctrl+C, Ctrl+Break or closing the console stops the program (Windows).
//
// The console runs the handler on a thread of its own while the others go on writing: the file
// was opened shared for deletion (temp_file_create), so removing it marks it gone and the system
// deletes it as the process ends. Nothing runs after TerminateProcess: the front end removes the
// file itself, by the name upscaler_temp_path gives.
#include "upscaler/system/temp_cleanup.h"

#include <windows.h>

#include <mutex>
#include <string>

#include "common/wide_text_win32.h"

namespace {

std::mutex armed_lock;
std::wstring armed_path;  // empty while disarmed
bool handler_installed = false;

BOOL WINAPI on_console_event(DWORD) {
    temp_cleanup_run();
    return FALSE;  // the default handler then ends the process as the event would have
}

}  // namespace

void temp_cleanup_arm(const char* path) {
    const std::wstring wide = full_wide_path(path);  // converted here: the handler only deletes
    std::lock_guard<std::mutex> hold(armed_lock);
    armed_path = wide;
    if (!handler_installed) handler_installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

void temp_cleanup_disarm() {
    std::lock_guard<std::mutex> hold(armed_lock);
    armed_path.clear();
}

int temp_cleanup_run() {
    std::lock_guard<std::mutex> hold(armed_lock);
    if (armed_path.empty()) return 0;
    SetFileAttributesW(armed_path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(armed_path.c_str())) return 0;
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
}
