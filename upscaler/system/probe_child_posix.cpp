// Runs this program again as a watched child (Linux): posix_spawn of /proc/self/exe, its lines read with poll.
#include "upscaler/system/probe_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// The child's argv[0]: the program's path, as ps shows it.
std::string own_path() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string("mirelo-converter");
}

const char* signal_words(int sig) {
    switch (sig) {
        case SIGSEGV: return "segmentation fault";
        case SIGBUS: return "bus error";
        case SIGILL: return "illegal instruction";
        case SIGFPE: return "arithmetic fault";
        case SIGABRT: return "aborted";
        case SIGTRAP: return "trap";
        case SIGSYS: return "bad system call";
    }
    return nullptr;
}

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int spawn(const std::string& path, const std::vector<std::string>& args, int out_fd, pid_t* pid) {
    std::vector<char*> argv;
    std::string argv0 = path;
    argv.push_back(&argv0[0]);
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // main ignores SIGPIPE in the child too: the pipe is only ever closed on it once it is to be ended.
    // /proc/self/exe reaches this program's file even when an update has replaced it at its path since it started.
    const int error = posix_spawn(pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// Reaps the child; one that has closed its output but goes on past the deadline is ended.
void wait_for(pid_t pid, long long deadline, ProbeOutcome* outcome) {
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        if (done == 0 && now_ms() >= deadline && outcome->end != probe_timed_out) {
            kill(pid, SIGKILL);
            outcome->end = probe_timed_out;
        }
        if (done == 0) usleep(2000);
    }
    if (outcome->end == probe_timed_out) return;
    if (WIFEXITED(status)) {
        outcome->end = probe_exited;
        outcome->status = WEXITSTATUS(status);
        return;
    }
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome->status = sig;
    const char* words = signal_words(sig);
    outcome->end = words != nullptr ? probe_crashed : probe_stopped;
    outcome->crash = words != nullptr ? words : "signal " + std::to_string(sig);
}

}  // namespace

ProbeOutcome probe_child_run(const std::vector<std::string>& args, int first_limit_ms,
                             const std::function<int(const std::string& line)>& on_line) {
    ProbeOutcome outcome;
    const std::string path = own_path();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        outcome.error = std::strerror(errno);
        return outcome;
    }
    pid_t pid = -1;
    const int error = spawn(path, args, fds[1], &pid);
    close(fds[1]);
    if (error != 0) {
        close(fds[0]);
        outcome.error = std::strerror(error);
        return outcome;
    }
    long long deadline = now_ms() + first_limit_ms;
    std::string pending;
    for (;;) {
        const long long left = deadline - now_ms();
        if (left <= 0) {
            kill(pid, SIGKILL);
            outcome.end = probe_timed_out;
            break;
        }
        struct pollfd p = {fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;  // the deadline is checked above
        char chunk[4096];
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child has closed its end: it is ending
        pending.append(chunk, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            deadline = now_ms() + on_line(pending.substr(0, end));
    }
    close(fds[0]);
    wait_for(pid, deadline, &outcome);
    return outcome;
}

std::string probe_parent_id() { return std::to_string(getpid()); }

int probe_child_tie(const std::string& parent_id) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent gone before the death signal was asked for would never send it.
    return std::to_string(getppid()) == parent_id ? 0 : -1;
}
