// Silences the process's standard error for a while, for libraries that print their own messages.
#pragma once

// Returns a handle for quiet_stderr_end, or -1 when standard error stays as it was.
int quiet_stderr_begin();
void quiet_stderr_end(int saved);
