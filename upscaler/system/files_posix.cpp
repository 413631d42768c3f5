// The up-scaler's file-system calls on Linux and other POSIX systems.
#include "upscaler/system/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Flushes the folder so that a rename in it survives a power cut.
void sync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

FileKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return file_kind_regular;
    if (S_ISDIR(mode)) return file_kind_folder;
    if (S_ISCHR(mode)) return file_kind_char_device;
    if (S_ISBLK(mode)) return file_kind_block_device;
    if (S_ISFIFO(mode)) return file_kind_fifo;
    if (S_ISSOCK(mode)) return file_kind_socket;
    return file_kind_other;
}

}  // namespace

FileKind file_kind(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return file_kind_none;
    return kind_of_mode(st.st_mode);
}

int file_same(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return 0;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino ? 1 : 0;
}

std::FILE* file_open_read(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

int file_read_all(const std::string& path, std::vector<unsigned char>* bytes, FileKind* refused) {
    // Without blocking: opening a FIFO would otherwise wait for a writer that may never come.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if (refused != nullptr) *refused = kind_of_mode(st.st_mode);
        errno = 0;
        return -1;
    }
    // Regular files never block; reads go back to the usual blocking ones.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bytes->clear();
    unsigned char chunk[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        if (n == 0) break;
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    close(fd);
    return 0;
}

bool file_is_regular(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint64_t current_process_id() { return uint64_t(getpid()); }

std::string program_folder() {
    std::vector<char> buf(4096);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return ".";
    return folder_of(std::string(buf.data(), size_t(n)));
}

int temp_file_create(const std::string& path) {
    // Made anew rather than truncated, so a link planted at the name is replaced, never followed.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    // New files get the usual permissions (0666 less the umask).
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int file_write_all(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return -1;
        data += n;
        size -= size_t(n);
    }
    return 0;
}

int file_sync_close(int fd) {
    if (fsync(fd) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return close(fd);
}

void file_close(int fd) { close(fd); }

int file_replace(const std::string& temp, const std::string& target) {
    if (std::rename(temp.c_str(), target.c_str()) != 0) return -1;
    sync_folder(folder_of(target));
    return 0;
}

// renameat2 refuses where target exists in the same step; a file system without it (EINVAL) gets link and
// unlink, which refuse alike: a hard link never replaces a name.
int file_place_new(const std::string& temp, const std::string& target) {
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return -1;
        if (link(temp.c_str(), target.c_str()) != 0) return -1;
        unlink(temp.c_str());
    }
    sync_folder(folder_of(target));
    return 0;
}

FileStamp file_stamp(const std::string& path) {
    FileStamp stamp;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.volume = uint64_t(st.st_dev);
    stamp.index = uint64_t(st.st_ino);
    stamp.size = uint64_t(st.st_size);
    stamp.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

int file_remove(const std::string& path) { return unlink(path.c_str()); }

bool file_is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int file_names_fit(const std::string& path, const std::string& sibling_name) {
    if (path.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    errno = 0;
    const long name_max = pathconf(folder_of(path).c_str(), _PC_NAME_MAX);
    if (name_max < 0 && errno != 0) return -1;
    if (name_max > 0 && (name.size() > size_t(name_max) || sibling_name.size() > size_t(name_max))) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}
