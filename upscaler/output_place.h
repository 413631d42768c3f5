// Checks, before any work is done, that the output can be written where it is asked for.
#pragma once

#include <string>

// 0 when path's folder takes new files (a probe file is made there and removed) and both path's
// name and its temporary file's name fit the file system's name limit. Otherwise -1 with *reason
// in the system's words ("Read-only file system", "File name too long", ...). The name is never
// shortened to fit: a name that does not fit is an error.
int check_output_place(const std::string& path, std::string* reason);

// "" when nothing or a regular file stands at path (a finished picture may replace it); otherwise what
// stands there, in words: a device, a pipe or a reserved device name is never replaced.
std::string output_kind_problem(const std::string& path);
