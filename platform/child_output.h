// What every system's child process keeps of the child's output: the progress line being read and the tail of its
// error text; and what each system's child gives the calls on it that are the same on every system. For the process
// implementations only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/process.h"

struct ChildOutput {
    std::string line;            // standard output not yet ended by '\n'
    bool skipping_line = false;  // the current line grew too long to be a progress line
    std::string err_tail;
    std::string err_line;      // standard error not yet ended by '\n' that may be a device or failure line
    std::string device;        // the text of the last "device: " line
    std::string failure_kind;  // the text of the last "failure: " line
    uint64_t err_bytes = 0;    // all standard error read so far
};

// Appends each complete progress line in data to *progress (may be nullptr); other lines are dropped.
void take_child_stdout(ChildOutput* out, const char* data, size_t n, std::vector<ChildProgress>* progress);
// Keeps the error text's tail; "device: " and "failure: " lines are kept apart, as the device and the kind of
// failure, and left out of the tail.
void take_child_stderr(ChildOutput* out, const char* data, size_t n);
// The last 4 KiB of the error text, device and failure lines left out.
std::string child_output_stderr_tail(const ChildOutput& out);
// The text of the last device line.
std::string child_output_device(const ChildOutput& out);
// The text of the last failure line.
std::string child_output_failure_kind(const ChildOutput& out);

// Whether the program, an argument or the folder holds a NUL: a C string or a command line cannot, and the text
// cut at its first NUL would name another file. Every system refuses such a start.
bool start_holds_nul(const std::string& exe, const std::vector<std::string>& args, const std::string& dir);

// Each system's own: what its child has kept of the output; nullptr for no child. The process.h calls that report
// on the output read it through this, the same on every system.
const ChildOutput* child_output_of(const ChildProcess* child);
// Each system's own: closes what the handle still holds (pipes, the process) and frees it. child_release calls it
// once the child is ended and reaped.
void child_free(ChildProcess* child);
