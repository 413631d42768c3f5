// What every system's child process keeps of the child's output: the progress line being read and the tail of its
// error text. For the process implementations only.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

struct ChildOutput {
    std::string line;            // standard output not yet ended by '\n'
    bool skipping_line = false;  // the current line grew too long to be a progress line
    std::string err_tail;
};

// Appends each complete progress line in data to *progress (may be nullptr); other lines are dropped.
void take_child_stdout(ChildOutput* out, const char* data, size_t n, std::vector<ChildProgress>* progress);
void take_child_stderr(ChildOutput* out, const char* data, size_t n);
// The last 4 KiB of the error text.
std::string child_output_stderr_tail(const ChildOutput& out);
