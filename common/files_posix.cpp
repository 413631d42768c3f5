// Files by name over POSIX: what a path names, whole-file reads, crash-safe writes (temporary file, fsync, rename),
// renames that put a file in place and removal.
#include "common/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

namespace {

int sync_fd(int fd) {
    while (fsync(fd) != 0)
        if (errno != EINTR) return -1;
    return 0;
}

int read_all(int fd, std::vector<uint8_t>& bytes) {
    bytes.clear();
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) return 0;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

int write_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += static_cast<size_t>(n);
    }
    return 0;
}

constexpr char temp_marker[] = ".tmp-";

// Sets errno to the reason of a failed call and gives its words, when asked for them; always -1.
int failed(std::string* why, int error) {
    if (why != nullptr) *why = std::strerror(error);
    errno = error;
    return -1;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The file path finally names: each symbolic link replaced by what it holds, a relative target read from the
// link's own folder, until a name that is no link (or names nothing: a dangling link's target). 0, or -1 with
// ELOOP in errno past as many links as the system itself follows.
int follow_links(const std::string& path, std::string& name) {
    name = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        std::string target(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : PATH_MAX, '\0');
        ssize_t length = readlink(name.c_str(), &target[0], target.size());
        if (length < 0) return 0;  // gone meanwhile: the write meets whatever stands there now
        if (static_cast<size_t>(length) >= target.size()) continue;  // grew meanwhile: read it again
        target.resize(static_cast<size_t>(length));
        name = target[0] == '/' ? target : folder_of(name) + target;
    }
    errno = ELOOP;
    return -1;
}

// Same folder as path, so the rename stays on one file system.
int open_temp_beside(const std::string& path, std::string& temp_path) {
    temp_path = atomic_temp_path(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
        unlink(temp_path.c_str());  // left by an earlier crashed process with our pid
    }
    return -1;
}

// Durability of the rename itself; a failure here cannot undo the rename, so it is not reported.
void sync_parent_dir(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    sync_fd(fd);
    close(fd);
}

// What stands at a path that is no file, refused unread: errno 0 and what it is in *why; always -1.
int refused(PathOther other, std::string* why) {
    if (why != nullptr) *why = std::string("not a file but ") + path_other_words(other);
    errno = 0;
    return -1;
}

PathKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return path_file;
    if (S_ISDIR(mode)) return path_folder;
    if (S_ISLNK(mode)) return path_link;
    return path_other;
}

PathOther other_of_mode(mode_t mode) {
    if (S_ISCHR(mode)) return other_char_device;
    if (S_ISBLK(mode)) return other_block_device;
    if (S_ISFIFO(mode)) return other_fifo;
    if (S_ISSOCK(mode)) return other_socket;
    return other_unknown;
}

}  // namespace

bool is_absolute_path(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::filesystem::path fs_path(const std::string& utf8) { return std::filesystem::path(utf8); }

std::string path_text(const std::filesystem::path& path) { return path.string(); }

std::FILE* open_file(const std::string& path, const char* mode) {
    // "e": close-on-exec, so an up-scaler started meanwhile does not inherit it.
    return std::fopen(path.c_str(), (std::string(mode) + "e").c_str());
}

// O_NONBLOCK: opening a named pipe would otherwise wait for a reader that may never come (without one the open
// fails at once with ENXIO). Writes to a regular file never block, so the flag goes once it is known to be one.
std::FILE* open_regular_file_to_append(const std::string& path, bool* not_a_file) {
    if (not_a_file != nullptr) *not_a_file = false;
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat st;
    if (fd < 0) {
        int error = errno;
        if (not_a_file != nullptr && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) *not_a_file = true;
        errno = error;
        return nullptr;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (not_a_file != nullptr) *not_a_file = true;
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "a");
    if (file == nullptr) close(fd);
    return file;
}

int replace_file(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return -1;
    sync_parent_dir(to);
    return 0;
}

// O_NONBLOCK: opening a named pipe would otherwise wait for a writer that may never come. Reads from a regular file
// never block, so the flag goes once it is known to be one.
int read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string* why) {
    bytes.clear();
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        failed(why, error);
        return error == ENOENT || error == ENOTDIR ? 1 : -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        return failed(why, error);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return S_ISDIR(st.st_mode) ? failed(why, EISDIR) : refused(other_of_mode(st.st_mode), why);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int result = read_all(fd, bytes);
    int error = errno;
    close(fd);
    if (result == 0) return 0;
    bytes.clear();
    return failed(why, error);
}

std::string atomic_temp_path(const std::string& path) { return path + temp_marker + std::to_string(getpid()); }

// A rename over a symbolic link would replace the link, so the file at its end is the one written, in its folder.
int write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why) {
    std::string file;
    if (follow_links(path, file) != 0) return failed(why, errno);
    std::string temp_path;
    int fd = open_temp_beside(file, temp_path);
    if (fd < 0) return failed(why, errno);
    struct stat old;
    if (stat(file.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);  // keep the old file's mode
    bool ok = write_all(fd, bytes) == 0 && sync_fd(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && replace_file(temp_path, file) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temp_path.c_str());
        return failed(why, error);
    }
    return 0;
}

// The PID of "NAME.tmp-PID" for the given NAME; -1 for any other name (an empty or non-decimal PID too).
static long temp_file_pid(const std::string& entry, const std::string& name) {
    std::string prefix = name + temp_marker;
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return -1;
    const char* digits = entry.c_str() + prefix.size();
    for (const char* c = digits; *c != '\0'; ++c)
        if (*c < '0' || *c > '9') return -1;
    errno = 0;
    long pid = std::strtol(digits, nullptr, 10);
    return errno == 0 && pid > 0 && pid <= INT_MAX ? pid : -1;
}

int remove_orphaned_temp_files(const std::string& link_or_file, int (*process_alive)(int pid)) {
    std::string path;
    if (follow_links(link_or_file, path) != 0) return 0;  // the saves write beside the file at the link's end
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) return 0;
    std::vector<std::string> orphans;
    while (struct dirent* entry = readdir(folder)) {
        long pid = temp_file_pid(entry->d_name, name);
        if (pid > 0 && pid != getpid() && process_alive(static_cast<int>(pid)) == 0) orphans.push_back(entry->d_name);
    }
    closedir(folder);
    int removed = 0;
    for (const std::string& orphan : orphans)
        if (unlink((slash == std::string::npos ? orphan : dir + orphan).c_str()) == 0) ++removed;
    return removed;
}

// renameat2 refuses where to exists in the same step; a file system without it gets link and unlink, which
// refuse alike (a hard link cannot replace a name).
int rename_no_replace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return -1;
        if (link(from.c_str(), to.c_str()) != 0) return -1;
        unlink(from.c_str());
    }
    sync_parent_dir(to);
    return 0;
}

FileStamp file_stamp(const std::string& path) {
    FileStamp stamp;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.identity.volume = static_cast<uint64_t>(st.st_dev);
    stamp.identity.index = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

int is_link_entry(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return -1;
    return S_ISLNK(st.st_mode) ? 1 : 0;
}

PathFacts path_facts(const std::string& path, bool follow_links) {
    PathFacts facts;
    struct stat st;
    if ((follow_links ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return facts;
    facts.kind = kind_of_mode(st.st_mode);
    if (facts.kind == path_other) facts.other = other_of_mode(st.st_mode);
    if (facts.kind == path_file) {
        facts.size = static_cast<uint64_t>(st.st_size);
        facts.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return facts;
}

int list_folder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* why) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return failed(why, errno);
    entries->clear();
    errno = 0;
    while (struct dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry e{name, path_other};
        switch (d->d_type) {
            case DT_REG: e.kind = path_file; break;
            case DT_DIR: e.kind = path_folder; break;
            case DT_LNK: e.kind = path_link; break;
            case DT_UNKNOWN:
                e.kind = path_facts(folder + "/" + name, false).kind;
                break;  // some file systems say nothing
            default: break;
        }
        entries->push_back(std::move(e));
        errno = 0;
    }
    const int error = errno;
    closedir(dir);
    return error != 0 ? failed(why, error) : 0;
}

// unlink refuses a folder (EISDIR) and removes a link itself.
int remove_file(const std::string& path) { return unlink(path.c_str()) == 0 ? 0 : -1; }

int make_folder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return 0;
    return errno == EEXIST && path_facts(path).kind == path_folder ? 0 : -1;
}
