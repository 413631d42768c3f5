// How the open-file dialog's filters are written for GetOpenFileNameW and how its answer is read back; separate so
// tests can check them without a dialog.
#pragma once

#include "platform/dialogs.h"
#include "platform/services.h"

#include <string>
#include <vector>

// "description\0patterns\0" for each filter, then one more NUL; a filter without patterns shows every file.
std::wstring dialog_filter_list(const std::vector<FileFilter>& filters);

// The files a multi-select dialog answered with, as full UTF-8 paths in the order given. The answer is either one
// full path, or the folder and then the names in it, each ended by a NUL, the whole ended by one more NUL.
std::vector<std::string> dialog_chosen_paths(const std::wstring& answer);
