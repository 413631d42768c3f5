// Silences the process's standard error for a while, for libraries that print their own messages (POSIX).
#include "upscaler/system/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

int quiet_begin(std::FILE* stream, int fd) {
    std::fflush(stream);
    const int saved = dup(fd);
    if (saved < 0) return -1;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, fd) < 0) {
        if (null >= 0) close(null);
        close(saved);
        return -1;
    }
    close(null);
    return saved;
}

// What the library left in the stream's buffer goes to the null device too.
void quiet_end(std::FILE* stream, int fd, int saved) {
    if (saved < 0) return;
    std::fflush(stream);
    dup2(saved, fd);
    close(saved);
}

}  // namespace

int quiet_stderr_begin() { return quiet_begin(stderr, STDERR_FILENO); }
void quiet_stderr_end(int saved) { quiet_end(stderr, STDERR_FILENO, saved); }
int quiet_stdout_begin() { return quiet_begin(stdout, STDOUT_FILENO); }
void quiet_stdout_end(int saved) { quiet_end(stdout, STDOUT_FILENO, saved); }
