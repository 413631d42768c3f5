// The system's error codes as the errno values both programs put into words (strerror) and compare with POSIX's:
// one mapping for files, folders and child processes alike.
#pragma once

// GetLastError()'s code as an errno value; EIO for a code with no closer one.
int errno_of_windows_error(unsigned long error);
