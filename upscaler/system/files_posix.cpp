// The up-scaler's own file calls on Linux and other POSIX systems.
#include "upscaler/system/files.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/files.h"

namespace {

// "out/a.png" gives "out", "/a.png" gives "/" rather than an empty string, and a bare "a.png"
// gives ".".
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

uint64_t current_process_id() { return uint64_t(getpid()); }

std::string program_folder() {
    std::vector<char> buf(4096);
    // readlink adds no terminating null, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return ".";
    return folder_of(std::string(buf.data(), size_t(n)));
}

int temp_file_create(const std::string& path) {
    // Made anew rather than truncated, so a link planted at the name is replaced, never followed.
    if (remove_file(path) != 0 && errno != ENOENT) return -1;
    // New files get the usual permissions (0666 less the umask).
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int file_write_all(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        // Interrupted before any byte was written: data and size are unchanged, so the same call
        // is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return -1;
        // write may take only part: of 10 bytes with 4 taken, the next pass offers the remaining
        // 6.
        data += n;
        size -= size_t(n);
    }
    return 0;
}

int file_sync_close(int fd) {
    if (fsync(fd) != 0) {
        // close can overwrite errno, so the reason fsync gave is kept across it.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return close(fd);
}

void file_close(int fd) { close(fd); }

int file_names_fit(const std::string& path, const std::string& sibling_name) {
    // PATH_MAX counts the terminating null, hence >= and not >.
    if (path.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // pathconf returns -1 both on failure and for "no limit", and only failure sets errno, so it
    // is cleared first; without a limit the length check is skipped.
    errno = 0;
    const long name_max = pathconf(folder_of(path).c_str(), _PC_NAME_MAX);
    if (name_max < 0 && errno != 0) return -1;
    if (name_max > 0 && (name.size() > size_t(name_max) || sibling_name.size() > size_t(name_max))) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}
