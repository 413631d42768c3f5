// Machine facts, the working directory, sleeping, whether a process lives and where files can be written, over POSIX.
#include "platform/services.h"

#include <sched.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

namespace {

std::string machine_name() {
    struct utsname u;
    if (uname(&u) != 0) return "";
    return u.machine;
}

}  // namespace

std::string start_directory() {
    std::string dir(256, '\0');
    for (;;) {
        if (getcwd(&dir[0], dir.size()) != nullptr) {
            dir.resize(std::strlen(dir.c_str()));
            return dir;
        }
        if (errno != ERANGE) return "";
        dir.resize(dir.size() * 2);
    }
}

int is_64bit_system() {
    if (sizeof(void*) == 8) return 1;
    // A 32-bit build may still run on a 64-bit kernel, which can start the 64-bit up-scaler.
    std::string m = machine_name();
    return m.find("64") != std::string::npos || m == "s390x" ? 1 : 0;
}

int processor_count() {
    // The processors this process may run on (what nproc reports), not every one in the machine.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int set_working_directory(const std::string& dir) {
    if (dir.empty() || dir.find('\0') != std::string::npos) return -1;
    return chdir(dir.c_str()) == 0 ? 0 : -1;
}

void sleep_ms(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int process_alive(int pid) {
    if (pid <= 0) return 0;
    // EPERM: it exists but belongs to someone else.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM ? 1 : 0;
}

int folder_write_error(const std::string& dir) {
    if (dir.empty() || dir.find('\0') != std::string::npos) return ENOENT;
    // access() also answers EROFS for a read-only file system, which root's rights do not override.
    return access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int file_name_limit(const std::string& dir) {
    long limit = dir.find('\0') == std::string::npos ? pathconf(dir.c_str(), _PC_NAME_MAX) : -1;
    return limit > 0 && limit < INT_MAX ? static_cast<int>(limit) : NAME_MAX;
}

StartPlace enter_start_directory() { return StartPlace(); }
