// Silences the process's standard error (or output) for a while, for libraries that print their own messages.
#pragma once

// Returns a handle for quiet_stderr_end, or -1 when standard error stays as it was.
int quiet_stderr_begin();
void quiet_stderr_end(int saved);

// The same for standard output, which carries only progress lines: OpenCV prints an OpenCL program's build log there.
int quiet_stdout_begin();
void quiet_stdout_end(int saved);
