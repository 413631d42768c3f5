// The program's log of failures and notes, mirelo_win_tandrup.log in the start directory, kept to about 1 MiB.
#pragma once

#include <cstdint>
#include <string>

// Past this size the log is renamed to mirelo_win_tandrup.log.1 (replacing an older one) before the next line.
constexpr int64_t log_rotate_bytes = 1024 * 1024;

// "mirelo_win_tandrup.log" and "mirelo_win_tandrup.log.1" under start_dir.
std::string log_path(const std::string& start_dir);
std::string rotated_log_path(const std::string& start_dir);

// One line: UTC time, what it is about (a path), the reason, separated by tabs and ended by '\n'.
// Control characters and backslashes in subject and reason are written as \n, \t, \\ or \xNN, so that any
// file name stays on its one line; other bytes, UTF-8 or not, are kept as they are.
// Example: "2026-12-13T22:50:01Z\t/pics/cat.jpg\texit status 3\n".
std::string log_line(int64_t unix_seconds, const std::string& subject, const std::string& reason);

// Appends log_line(now, subject, reason) to the log, rotating first when the log has passed the limit.
// Safe from any thread. 0, or -1 when the line could not be written.
int log_append(const std::string& start_dir, const std::string& subject, const std::string& reason);
