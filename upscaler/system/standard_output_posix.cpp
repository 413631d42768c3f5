// The standard output taken over for a picture's bytes (POSIX).
#include "upscaler/system/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

// Moves the standard output's destination to a new descriptor, which the caller then owns, and
// puts the null device in its place.
int standard_output_take() {
    std::fflush(stdout);
    // From 3 up, so it cannot land on the number of a closed standard stream.
    const int picture = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (picture < 0) return -1;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) {
        // The close calls may change errno, which the caller is promised.
        const int error = errno;
        if (null >= 0) close(null);
        close(picture);
        errno = error;
        return -1;
    }
    close(null);
    return picture;
}

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }
