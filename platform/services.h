// Thin wrappers over the system services the shell and the conversion job use; no window is needed for any of
// them (the dialogs are the kit's: dialogs.h).
#pragma once

#include <string>
#include <vector>

// --- Machine and process (no window needed) ---
struct StartPlace {
    std::string program_dir;  // the folder of the program's own files; "" when it is the start directory
    std::string failed_dir;   // the start directory when it could not be made or entered, else ""
    int error = 0;            // why, as an errno value: ENOTDIR (a file has its name), ENAMETOOLONG, EACCES, ...
};
// Once at start-up: moves into the start directory, where the user's files are kept (option.bini, output/, the
// log), and says where the program's own files are (spldat, font, mirelo-converter/). On Linux the launcher has
// chosen the working directory already: nothing moves. On Windows a portable copy starts in its own folder; an
// installed copy (a file "installed.txt" beside the program, written by the installer) in
// %LOCALAPPDATA%\mirelo_win_tandrup, made when missing, and its own files stay beside the program. When the start
// directory cannot be made or entered, the working directory is left as it was and failed_dir names the folder:
// the user's files then have no place, and none may go to wherever the program happened to be started.
StartPlace enter_start_directory();
std::string start_directory();                      // the working directory now
int is_64bit_system();                              // nonzero on a 64-bit system
int processor_count();                              // logical processors, at least 1
int set_working_directory(const std::string& dir);  // 0 or -1
void sleep_ms(int milliseconds);
int process_alive(int pid);  // 1 while a process with this id exists, else 0 (also for pid <= 0)

// --- Files ---
// 0 when files can be made in dir, else the reason as an errno value (EROFS, EACCES, ENOENT, ENOTDIR, ...).
int folder_write_error(const std::string& dir);
// The longest file name that dir's file system takes (255 when it does not say), in the units file_name_length
// (common/files.h) counts: bytes on POSIX, UTF-16 units on Windows.
int file_name_limit(const std::string& dir);
