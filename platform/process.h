// Starting a program directly (never through a shell) with an argument vector and a working directory,
// reading its progress and error output through pipes, ending it, and waiting for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProcessResult {
    int started = 0;      // 1 when the program was started
    int start_error = 0;  // errno when it could not be started (ENOENT, EACCES, EINVAL, ...)
    int exited = 0;       // 1 when it ended by itself; exit_code is then its status
    int exit_code = -1;
    int signal = 0;  // the signal that ended it, else 0
};

// Runs exe (a path; PATH is not searched) with args as argv[1..] in working_dir ("" keeps ours),
// standard input from /dev/null, the environment inherited, and waits until it ends.
// The caller's own working directory is never changed. Its output goes where ours goes.
ProcessResult run_process(const std::string& exe, const std::vector<std::string>& args, const std::string& working_dir);

// --- A child watched while it runs ---
// One handle per started program, used by one thread at a time. Standard input is /dev/null; standard
// output and standard error are pipes that no other child inherits. The POSIX build fills this with
// posix_spawn, poll and signals; the Windows one with CreateProcessW, pipes and job objects.
struct ChildProcess;

// One "progress DONE TOTAL" line of the child's standard output.
struct ChildProgress {
    int64_t done = 0;
    int64_t total = 0;
};

// Starts exe as run_process does, but returns at once. nullptr when it could not be started, with the
// reason in *start_error (ENOENT, EACCES, EINVAL, ENAMETOOLONG, ...).
ChildProcess* child_start(const std::string& exe, const std::vector<std::string>& args, const std::string& working_dir,
                          int* start_error);

// Waits at most timeout_ms (0: not at all) for output or the child's end, reads whatever is there, and
// appends each complete progress line that arrived to *progress (may be nullptr). Other lines are dropped;
// a line not yet ended by '\n' is kept until it is. Returns 1 while the child runs, 0 once it has ended
// and been reaped (its result is then in child_result).
int child_poll(ChildProcess* child, int timeout_ms, std::vector<ChildProgress>* progress);

// Ends the child: SIGTERM, then SIGKILL once grace_ms have passed without it ending; always reaps it.
// Returns when it is gone.
void child_terminate(ChildProcess* child, int grace_ms);

// The system's id of the child (its pid), for reports.
int64_t child_process_id(const ChildProcess* child);

// Started, exit status or signal; meaningful once child_poll returned 0 or child_terminate returned.
ProcessResult child_result(const ChildProcess* child);

// The last 4 KiB the child wrote to standard error, without the lines child_device and child_failure_kind take.
std::string child_stderr_tail(const ChildProcess* child);

// What the child's last standard error line that began with "device: " said after it (the up-scaler names the
// device doing its work so); "" while there is none. Such lines are notes, never the child's last words.
std::string child_device(const ChildProcess* child);

// What the child's last standard error line that began with "failure: " said after it: the up-scaler names the
// kind of its failure so ("damaged", "not-picture", "cannot-write", "too-large", "out-of-memory", "device", "model",
// "usage"), on the line before its message; "" while there is none. Such lines are never the child's last words.
std::string child_failure_kind(const ChildProcess* child);

// Closes the pipes and frees the handle; a child still running is first ended as by child_terminate(child, 0).
void child_release(ChildProcess* child);

// By how many characters exe or working_dir is longer than the system starts a program with (0 when both fit), in
// the units file_name_length counts. Windows' CreateProcessW takes a program path of at most 259 UTF-16 units and a
// working directory of at most 258, whatever its long-path setting says (under Wine a longer working directory
// corrupts the caller's heap or hangs it); POSIX takes PATH_MAX - 1 bytes of each. A longer one fails to start with
// ENAMETOOLONG, on Windows before the system is asked.
int child_path_excess(const std::string& exe, const std::string& working_dir);

// --- Helpers for reports ---
// "progress 3 12" -> 3, 12. Two decimal integers, DONE <= TOTAL, TOTAL > 0; a trailing '\r' is allowed.
bool parse_progress_line(const std::string& line, ChildProgress* progress);
// The last line of text that is not blank, without its line end; "" when there is none.
std::string last_text_line(const std::string& text);
// "SIGSEGV", "SIGKILL", ...; "signal N" for one without a name.
std::string signal_name(int signal);

// How a started child ended, as far as the system can tell.
enum ChildEnd {
    child_end_exit,     // it ended itself with exit_code (POSIX: always so when it was not signalled)
    child_end_crash,    // a fault ended it: SIGSEGV, SIGABRT, ...; on Windows an exception status such as 0xC0000005
    child_end_stopped,  // something outside ended it: SIGKILL, SIGTERM, ...; on Windows Ctrl+C (0xC000013A) or a
                        // debugger (0x40010004)
    child_end_status,   // Windows: an exit status that is either its own or the code TerminateProcess was given;
                        // the two cannot be told apart there, so it is never taken for a stop
};
// Which end, and in words for a report: "segmentation fault, SIGSEGV", "access violation, 0xC0000005",
// "C++ exception, 0xE06D7363", "killed, SIGKILL", "exit status 3"; on Windows a status with the high bit set in hex,
// "exit status 0xFFFFFFFF".
ChildEnd child_end(const ProcessResult& result, std::string* how);
