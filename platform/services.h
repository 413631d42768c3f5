// Thin wrappers over the system services the shell and the conversion job use.
#pragma once

#include <string>
#include <vector>

// --- Machine and process (no window needed) ---
std::string start_directory();            // the working directory now
int is_64bit_system();                    // nonzero on a 64-bit system
int processor_count();                    // logical processors, at least 1
int set_working_directory(const std::string& dir);  // 0 or -1
void sleep_ms(int milliseconds);
int process_alive(int pid);               // 1 while a process with this id exists, else 0 (also for pid <= 0)

// --- Files ---
// 0 when files can be made in dir, else the reason as an errno value (EROFS, EACCES, ENOENT, ENOTDIR, ...).
int folder_write_error(const std::string& dir);
// The longest file name, in bytes, that dir's file system takes (255 when it does not say).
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

// Tests answer the dialogs through these; nullptr restores the real dialog.
void set_file_dialog_hook(std::vector<std::string> (*hook)(const std::string& title,
                                                           const std::vector<FileFilter>& filters));
void set_yes_no_hook(int (*hook)(const std::string& caption, const std::string& text));
