// Thin wrappers over the system services the shell and the conversion job use.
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
std::string start_directory();            // the working directory now
int is_64bit_system();                    // nonzero on a 64-bit system
int processor_count();                    // logical processors, at least 1
int set_working_directory(const std::string& dir);  // 0 or -1
void sleep_ms(int milliseconds);
int process_alive(int pid);               // 1 while a process with this id exists, else 0 (also for pid <= 0)

// --- Files ---
// 0 when files can be made in dir, else the reason as an errno value (EROFS, EACCES, ENOENT, ENOTDIR, ...).
int folder_write_error(const std::string& dir);
// The longest file name that dir's file system takes (255 when it does not say), in the units file_name_length
// (common/files.h) counts: bytes on POSIX, UTF-16 units on Windows.
int file_name_limit(const std::string& dir);

// --- Dialogs (need kit_init) ---
struct FileFilter {
    std::string description;
    std::string pattern;    // "*.jpg;*.jpeg"; matched case-insensitively
};
// The open-file dialog: full paths of the chosen existing files, as many as the user picked, in the order the
// dialog gives them, byte for byte as on disk; none when cancelled. The first filter is the one shown first.
std::vector<std::string> open_file_dialog(const std::string& title, const std::vector<FileFilter>& filters,
                                          const std::string& default_ext);
// The yes/no question box: 1 for Yes, 0 for No (closing the box counts as No).
int ask_yes_no(const std::string& caption, const std::string& text);
// A message box with an OK button, for what the user must read before the program can go on (or ends). On Windows
// it needs no window; the Qt kit shows it once kit_init has made its application, and before that writes the text
// to standard error.
void tell_user(const std::string& caption, const std::string& text);

// Tests answer the dialogs through these; nullptr restores the real dialog.
void set_file_dialog_hook(std::vector<std::string> (*hook)(const std::string& title,
                                                           const std::vector<FileFilter>& filters));
void set_yes_no_hook(int (*hook)(const std::string& caption, const std::string& text));
