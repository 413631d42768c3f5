// The system's error codes as the errno values both programs put into words (strerror) and compare with POSIX's:
// one mapping for files, folders and child processes alike; and in the system's own words, for the reasons the
// programs pass on as the system gave them.
#pragma once

#include <string>

// GetLastError()'s code as an errno value; EIO for a code with no closer one.
int errno_of_windows_error(unsigned long error);
// The system's words for an error code, in the system's language, without the closing line break and full stop;
// "system error N" when it has none.
std::string windows_error_text(unsigned long error);

// As errno_of_windows_error, for a call on path. Windows reports a path through a regular file as a missing
// folder; it is "Not a directory" there (ENOTDIR), as on POSIX, when the nearest existing folder above is a file.
int errno_of_path_error(unsigned long error, const std::wstring& path);
