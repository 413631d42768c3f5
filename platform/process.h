// Starting a program directly (never through a shell) with an argument vector and a working directory, and waiting for it.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int started = 0;      // 1 when the program was started
    int start_error = 0;  // errno when it could not be started (ENOENT, EACCES, EINVAL, ...)
    int exited = 0;       // 1 when it ended by itself; exit_code is then its status
    int exit_code = -1;
    int signal = 0;       // the signal that ended it, else 0
};

// Runs exe (a path; PATH is not searched) with args as argv[1..] in working_dir ("" keeps ours),
// standard input from /dev/null, the environment inherited, and waits until it ends.
// The caller's own working directory is never changed.
ProcessResult run_process(const std::string& exe, const std::vector<std::string>& args,
                          const std::string& working_dir);
