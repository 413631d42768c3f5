// Silences the process's standard error for a while, for libraries that print their own messages (POSIX).
#include "upscaler/system/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int quiet_stderr_begin() {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  if (saved < 0) return -1;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || dup2(null, STDERR_FILENO) < 0) {
    if (null >= 0) close(null);
    close(saved);
    return -1;
  }
  close(null);
  return saved;
}

void quiet_stderr_end(int saved) {
  if (saved < 0) return;
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
}
