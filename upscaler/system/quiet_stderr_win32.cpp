// Silences the process's standard error for a while, for libraries that print their own messages (Windows).
#include "upscaler/system/quiet_stderr.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

int quiet_stderr_begin() {
  std::fflush(stderr);
  const int saved = _dup(2);
  if (saved < 0) return -1;
  const int null = _open("NUL", _O_WRONLY | _O_BINARY);
  if (null < 0 || _dup2(null, 2) < 0) {
    if (null >= 0) _close(null);
    _close(saved);
    return -1;
  }
  _close(null);
  return saved;
}

void quiet_stderr_end(int saved) {
  if (saved < 0) return;
  std::fflush(stderr);
  _dup2(saved, 2);
  _close(saved);
}
