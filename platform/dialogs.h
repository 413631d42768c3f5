// The dialogs the kit shows: the open-file dialog, the yes/no question and the message box, with the hooks through
// which tests answer them.
#pragma once

#include <string>
#include <vector>

// All but tell_user need kit_init.
struct FileFilter {
    std::string description;
    std::string pattern;  // "*.jpg;*.jpeg"; matched case-insensitively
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
