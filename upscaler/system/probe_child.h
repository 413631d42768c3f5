// Runs this program again as a child with a hidden argument, for work that may crash or hang (an OpenCL driver's
// first calls), and watches it with a time limit; and the child's own side of that. One implementation per system.
#pragma once

#include <functional>
#include <string>
#include <vector>

// How a probe child ended.
enum ProbeEnd {
    probe_exited,       // on its own; status is its exit status
    probe_crashed,      // a fault ended it (a signal on POSIX, an exception code on Windows); crash names it
    probe_timed_out,    // a line did not come in time: the child was ended
    probe_stopped,      // something else ended it (SIGKILL, SIGTERM from outside)
    probe_not_started,  // the system could not start it; error says why
};

struct ProbeOutcome {
    ProbeEnd end = probe_not_started;
    int status = 0;
    std::string crash;  // "segmentation fault", "access violation", ...
    std::string error;
};

// Starts this program with args after its own path, its standard output a pipe and its other standard streams the
// null device, and hands each line it writes (without the line feed) to on_line, which returns the milliseconds
// the next line may take. first_limit_ms is the first line's. A child that misses a limit is ended at once. The
// child ends with this process: on Linux by its death signal, on Windows by a job that closes with this process.
ProbeOutcome probe_child_run(const std::vector<std::string>& args, int first_limit_ms,
                             const std::function<int(const std::string& line)>& on_line);

// This process's id, in the form the child is given to tie itself to it.
std::string probe_parent_id();

// In the child: ends it when its parent ends, and at once when parent_id is no longer its parent. 0, or -1 when the
// parent is gone.
int probe_child_tie(const std::string& parent_id);
