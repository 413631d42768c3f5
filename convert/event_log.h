// The program's log of failures and notes, mirelo_win_tandrup.log in the start directory, kept to about 1 MiB.
#pragma once

#include <cstdint>
#include <string>

// Past this size the log is renamed to mirelo_win_tandrup.log.1 (replacing an older one) before the next line.
constexpr int64_t log_rotate_bytes = 1024 * 1024;

// "mirelo_win_tandrup.log" and "mirelo_win_tandrup.log.1" under start_dir.
std::string log_path(const std::string& start_dir);
std::string rotated_log_path(const std::string& start_dir);

// text with each control character (bytes 0x00-0x1f and 0x7f) replaced by its picture from Unicode's Control
// Pictures block: a newline by U+240A, a tab by U+2409, a carriage return by U+240D, and so on. So any file name
// or message stays on one line and in one field; everything else is kept as it is, a backslash in a Windows path
// and bytes that are not UTF-8 included. The pictures cannot be mistaken for a path's own text, as "\n" could be
// in "C:\new"; only a name that itself holds a control picture would read alike.
std::string one_line_text(const std::string& text);

// One line: UTC time, what it is about (a path), the reason, separated by tabs and ended by '\n'; subject and
// reason pass through one_line_text.
// Example: "2026-12-13T22:50:01Z\t/pics/cat.jpg\texit status 3\n".
std::string log_line(int64_t unix_seconds, const std::string& subject, const std::string& reason);

// Appends log_line(now, subject, reason) to the log, rotating first when the log has passed the limit.
// Safe from any thread, and never waits long: the log is opened without blocking and must be a regular file (a
// named pipe there would hold the writer until something read it), and a writer held up elsewhere makes the next
// give up after log_wait_ms rather than wait for it. 0, or -1 when the line could not be written.
int log_append(const std::string& start_dir, const std::string& subject, const std::string& reason);

// How long log_append waits for another writer before giving up its line.
constexpr int log_wait_ms = 1000;

// True once, the first time after the start (or log_forget_told_refusal) that a line was refused because the log
// is no regular file, so that the window can say so; false before, and ever after.
bool log_refusal_to_tell();
void log_forget_told_refusal();
