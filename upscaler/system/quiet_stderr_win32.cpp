// Silences the process's standard error for a while, for libraries that print their own messages (Windows).
#include "upscaler/system/quiet_stderr.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

int quiet_begin(std::FILE* stream, int fd) {
    std::fflush(stream);
    const int saved = _dup(fd);
    if (saved < 0) return -1;
    const int null = _open("NUL", _O_WRONLY | _O_BINARY);
    if (null < 0 || _dup2(null, fd) < 0) {
        if (null >= 0) _close(null);
        _close(saved);
        return -1;
    }
    _close(null);
    return saved;
}

// What the library left in the stream's buffer goes to the null device too.
void quiet_end(std::FILE* stream, int fd, int saved) {
    if (saved < 0) return;
    std::fflush(stream);
    _dup2(saved, fd);
    _close(saved);
}

}  // namespace

int quiet_stderr_begin() { return quiet_begin(stderr, 2); }
void quiet_stderr_end(int saved) { quiet_end(stderr, 2, saved); }
int quiet_stdout_begin() { return quiet_begin(stdout, 1); }
void quiet_stdout_end(int saved) { quiet_end(stdout, 1, saved); }
