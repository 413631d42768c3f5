// Child processes through posix_spawn: no shell, each argument handed over exactly as given; pipes read with poll.
#include "platform/process.h"

#include "platform/child_output.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

extern char** environ;

struct ChildProcess {
    pid_t pid = -1;
    int out_fd = -1;  // our end of its standard output
    int err_fd = -1;  // our end of its standard error
    int pid_fd = -1;  // readable once it has ended; -1 where the kernel has none (then we poll in slices)
    bool reaped = false;
    ProcessResult result;
    ChildOutput output;
};

namespace {

// The child starts with no blocked signals and default actions, whatever the GUI thread set up.
// In a group of its own, so that Ctrl-C on our terminal reaches us (we then end it) and not it directly,
// and so that ending it also ends whatever it started.
void set_child_attributes(posix_spawnattr_t* attr, bool own_group) {
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(attr, 0);
    }
    posix_spawnattr_setflags(attr, flags);
}

// out_fd and err_fd: the child's ends for its standard output and error, or -1 to share ours.
int spawn_child(pid_t* pid, const std::string& exe, const std::vector<std::string>& args,
                const std::string& working_dir, int out_fd, int err_fd) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // dup2 clears close-on-exec on the copy only; the originals stay closed in the child.
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    set_child_attributes(&attr, out_fd >= 0);

    int err = posix_spawn(pid, exe.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

void note_status(int status, ProcessResult* result) {
    if (WIFEXITED(status)) {
        result->exited = 1;
        result->exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result->signal = WTERMSIG(status);
    }
}

int wait_for_child(pid_t pid, int* status) {
    for (;;) {
        pid_t r = waitpid(pid, status, 0);
        if (r == pid) return 0;
        if (r == -1 && errno == EINTR) continue;
        return -1;
    }
}

int64_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Through syscall: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++. pidfds are close-on-exec.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Reads what is there without waiting; closes a pipe at its end.
void drain(ChildProcess* c, int* fd, std::vector<ChildProgress>* progress) {
    char buf[4096];
    while (*fd >= 0) {
        ssize_t n = read(*fd, buf, sizeof buf);
        if (n > 0) {
            if (fd == &c->out_fd)
                take_child_stdout(&c->output, buf, size_t(n), progress);
            else
                take_child_stderr(&c->output, buf, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        close_fd(fd);  // end of file, or an error that will not go away
    }
}

// After the end: what is left in the pipes, then the pipes themselves.
void finish_reading(ChildProcess* c, std::vector<ChildProgress>* progress) {
    drain(c, &c->out_fd, progress);
    drain(c, &c->err_fd, progress);
    close_fd(&c->out_fd);
    close_fd(&c->err_fd);
    close_fd(&c->pid_fd);
}

// Reaps the child if it has ended. Output still in the pipes is read first; a pipe that something the child
// started still holds open is then closed without waiting for it.
bool try_reap(ChildProcess* c, std::vector<ChildProgress>* progress) {
    int status = 0;
    pid_t r;
    do r = waitpid(c->pid, &status, WNOHANG);
    while (r == -1 && errno == EINTR);
    if (r == 0) return false;
    if (r == c->pid) note_status(status, &c->result);
    c->reaped = true;  // reaped now, or by someone else (ECHILD): either way it is gone
    finish_reading(c, progress);
    return true;
}

void signal_child(const ChildProcess* c, int sig) {
    // Only while it is unreaped: until then its pid and group cannot belong to anyone else.
    if (c->reaped) return;
    kill(-c->pid, sig);  // its group: whatever it started goes too
    kill(c->pid, sig);   // and itself, should it have left the group
}

}  // namespace

ProcessResult run_process(const std::string& exe, const std::vector<std::string>& args,
                          const std::string& working_dir) {
    ProcessResult result;
    if (exe.empty() || start_holds_nul(exe, args, working_dir)) {
        result.start_error = EINVAL;
        return result;
    }
    pid_t pid = 0;
    int err = spawn_child(&pid, exe, args, working_dir, -1, -1);
    if (err != 0) {
        result.start_error = err;
        return result;
    }
    result.started = 1;
    int status = 0;
    if (wait_for_child(pid, &status) != 0) return result;
    note_status(status, &result);
    return result;
}

ChildProcess* child_start(const std::string& exe, const std::vector<std::string>& args, const std::string& working_dir,
                          int* start_error) {
    *start_error = 0;
    if (exe.empty() || start_holds_nul(exe, args, working_dir)) {
        *start_error = EINVAL;
        return nullptr;
    }
    // Close-on-exec from the start: a child started meanwhile by another thread must not inherit them.
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        *start_error = errno;
        return nullptr;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        *start_error = errno;
        close(out_pipe[0]);
        close(out_pipe[1]);
        return nullptr;
    }
    pid_t pid = 0;
    int err = spawn_child(&pid, exe, args, working_dir, out_pipe[1], err_pipe[1]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (err != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        *start_error = err;
        return nullptr;
    }
    ChildProcess* c = new ChildProcess;
    c->pid = pid;
    c->out_fd = out_pipe[0];
    c->err_fd = err_pipe[0];
    fcntl(c->out_fd, F_SETFL, O_NONBLOCK);
    fcntl(c->err_fd, F_SETFL, O_NONBLOCK);
    c->pid_fd = open_pidfd(pid);
    c->result.started = 1;
    return c;
}

int child_poll(ChildProcess* c, int timeout_ms, std::vector<ChildProgress>* progress) {
    if (c == nullptr || c->reaped) return 0;
    if (try_reap(c, progress)) return 0;
    pollfd fds[3];
    int n = 0;
    for (int fd : {c->out_fd, c->err_fd, c->pid_fd})
        if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    // Without a pidfd the end shows only through waitpid: look again every few milliseconds.
    int wait = c->pid_fd < 0 && timeout_ms > 5 ? 5 : timeout_ms;
    int64_t deadline = now_ms() + wait;
    for (;;) {
        int r = n > 0 ? poll(fds, nfds_t(n), wait) : (wait > 0 ? poll(nullptr, 0, wait) : 0);
        if (r >= 0 || errno != EINTR) break;
        wait = static_cast<int>(deadline - now_ms());
        if (wait < 0) wait = 0;
    }
    drain(c, &c->out_fd, progress);
    drain(c, &c->err_fd, progress);
    return try_reap(c, progress) ? 0 : 1;
}

void child_terminate(ChildProcess* c, int grace_ms) {
    if (c == nullptr || c->reaped) return;
    signal_child(c, SIGTERM);
    int64_t deadline = now_ms() + grace_ms;
    for (int64_t left = grace_ms; left > 0; left = deadline - now_ms())
        if (child_poll(c, static_cast<int>(left), nullptr) == 0) return;
    if (try_reap(c, nullptr)) return;
    signal_child(c, SIGKILL);
    int status = 0;
    if (wait_for_child(c->pid, &status) == 0) note_status(status, &c->result);
    c->reaped = true;
    finish_reading(c, nullptr);
}

int64_t child_process_id(const ChildProcess* c) { return c == nullptr ? -1 : c->pid; }

ProcessResult child_result(const ChildProcess* c) { return c == nullptr ? ProcessResult() : c->result; }

const ChildOutput* child_output_of(const ChildProcess* c) { return c == nullptr ? nullptr : &c->output; }

void child_free(ChildProcess* c) {
    close_fd(&c->out_fd);
    close_fd(&c->err_fd);
    close_fd(&c->pid_fd);
    delete c;
}

int child_path_excess(const std::string& exe, const std::string& working_dir) {
    const long longest = PATH_MAX - 1;
    const long over = static_cast<long>(exe.size() > working_dir.size() ? exe.size() : working_dir.size()) - longest;
    return over > 0 ? static_cast<int>(over) : 0;
}

std::string signal_name(int sig) {
    const char* abbrev = sigabbrev_np(sig);
    if (abbrev != nullptr) return std::string("SIG") + abbrev;
    return "signal " + std::to_string(sig);
}

ChildEnd child_end(const ProcessResult& r, std::string* how) {
    if (r.signal == 0) {
        *how = "exit status " + std::to_string(r.exit_code);
        return child_end_exit;
    }
    // sigdescr_np's words, started in lower case to sit inside a sentence: "segmentation fault", "killed".
    const char* words = sigdescr_np(r.signal);
    std::string described = words != nullptr ? words : "";
    if (!described.empty() && described[0] >= 'A' && described[0] <= 'Z') described[0] = char(described[0] - 'A' + 'a');
    *how = described.empty() ? signal_name(r.signal) : described + ", " + signal_name(r.signal);
    switch (r.signal) {
        case SIGSEGV:
        case SIGBUS:
        case SIGILL:
        case SIGFPE:
        case SIGABRT:
        case SIGSYS:
        case SIGTRAP: return child_end_crash;
        default: return child_end_stopped;
    }
}
