// Image headers through QImageReader, which asks the format's handler for the size before any decoding.
#include "platform/image_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QImageReader>

namespace {

// Opened by bytes rather than through a QString so that a name that is not valid UTF-8 still
// reaches the file; O_NONBLOCK keeps a FIFO from blocking the open, fstat then turns it away.
int open_regular_file(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return -1;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

QSize size_from_reader(QImageReader& reader) {
    QSize size = reader.size();
    if (size.isValid()) return size;
    // A handler that cannot report the size from its header: decoding is the only way left.
    if (!reader.canRead()) return QSize();
    return reader.read().size();
}

}  // namespace

// No reason is given here: a file that will not open counts as no image (-1), as it always has on Linux.
int read_image_size(const std::string& path, int64_t* width, int64_t* height, std::string*) {
    int fd = open_regular_file(path);
    if (fd < 0) return -1;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return -1;
    }
    QImageReader reader(&file);
    QSize size = size_from_reader(reader);
    if (!size.isValid() || size.isEmpty()) return -1;
    *width = size.width();
    *height = size.height();
    return 0;
}
