// The standard output taken over for a picture's bytes (Windows).
//
// The picture's descriptor is put in binary mode of its own: a text-mode one would write a carriage return before
// every byte 10 of the picture.
#include "upscaler/system/standard_output.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

int standard_output_take() {
    std::fflush(stdout);
    const int picture = _dup(1);
    if (picture < 0) return -1;
    _setmode(picture, _O_BINARY);
    const int null = _open("NUL", _O_WRONLY | _O_BINARY);
    if (null < 0 || _dup2(null, 1) < 0) {
        const int error = errno;
        if (null >= 0) _close(null);
        _close(picture);
        errno = error;
        return -1;
    }
    _close(null);
    return picture;
}

// _isatty would also call the null device a terminal: only a console is one.
bool standard_output_is_terminal() {
    const HANDLE handle = HANDLE(_get_osfhandle(1));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
           GetConsoleMode(handle, &mode) != 0;
}
