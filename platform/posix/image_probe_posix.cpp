// Image sizes on Linux: the shared header reader over a file descriptor, as on Windows, so that both systems ask the
// large-image question of the same pictures, sized as the up-scaler will decode them. The reader needs nothing of
// Qt: a size it cannot find (a header cut short, a JPEG whose height comes after its pixels) is for the up-scaler
// to judge, which decoding in the front end would only repeat.
#include "platform/image_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/image_header.h"

namespace {

// Opened by bytes, so that a name that is not valid UTF-8 still reaches the file; O_NONBLOCK keeps a FIFO from
// blocking the open, fstat then turns it away. -1 for no regular file there, -2 for one that will not open.
int open_regular_file(const std::string& path, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int open_error = errno;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        if (error != nullptr) *error = std::strerror(open_error);
        return -2;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

struct FileSource {
    int fd;
    int error = 0;
};

int64_t read_fd_at(void* context, uint64_t offset, unsigned char* out, size_t n) {
    auto& source = *static_cast<FileSource*>(context);
    size_t got = 0;
    while (got < n) {
        ssize_t r = pread(source.fd, out + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            source.error = errno;
            return -1;
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(got);
}

}  // namespace

int read_image_size(const std::string& path, int64_t* width, int64_t* height, std::string* error) {
    if (path.empty() || path.find('\0') != std::string::npos) return -1;
    int fd = open_regular_file(path, error);
    if (fd < 0) return fd;
    FileSource source{fd};
    HeaderSize result = read_header_size(HeaderSource{&source, read_fd_at}, width, height);
    close(fd);
    switch (result) {
        case header_size_read: return 0;
        case header_size_unknown: return 1;
        case header_read_failed:
            if (error != nullptr) *error = std::strerror(source.error);
            return -2;
        case header_not_an_image: break;
    }
    return -1;
}
