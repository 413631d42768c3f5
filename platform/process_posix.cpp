// Child processes through posix_spawn: no shell, each argument handed over exactly as given.
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs one program to its end and turns what happened into a ProcessResult. run_process refuses
// texts that cannot be C strings, spawn_child starts the program with directory, standard input
// and signal state set for the child alone, and wait_for_child reaps it. A failed start leaves its
// errno in start_error; otherwise the wait status is split into an exit code or a signal.
extern char** environ;

namespace {

bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

// A C string cannot hold a NUL; passing the text cut at its first NUL would name another file.
bool any_nul(const std::string& exe, const std::vector<std::string>& args, const std::string& dir) {
    if (has_nul(exe) || has_nul(dir)) return true;
    for (const std::string& a : args)
        if (has_nul(a)) return true;
    return false;
}

// The child starts with no blocked signals and default actions, whatever the GUI thread set up.
void reset_child_signals(posix_spawnattr_t* attr) {
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // A handler falls back to the default at exec by itself, but an ignored signal stays ignored,
    // so without this a child could inherit an ignored SIGPIPE.
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(attr, &defaults);
    // Without these flags posix_spawn disregards the mask and the set stored above.
    posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

int spawn_child(pid_t* pid, const std::string& exe, const std::vector<std::string>& args,
                const std::string& working_dir) {
    std::vector<char*> argv;
    // argv only borrows the strings' buffers, so exe and args must stay unchanged until
    // posix_spawn returns.
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child before the exec, so a relative exe is resolved from
    // working_dir.
    if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    reset_child_signals(&attr);

    // The error is the return value, not errno.
    int err = posix_spawn(pid, exe.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

int wait_for_child(pid_t pid, int* status) {
    for (;;) {
        pid_t r = waitpid(pid, status, 0);
        if (r == pid) return 0;
        // A handler that ran in this process broke off the wait; the child is still there to be
        // reaped.
        if (r == -1 && errno == EINTR) continue;
        return -1;
    }
}

}  // namespace

ProcessResult run_process(const std::string& exe, const std::vector<std::string>& args,
                          const std::string& working_dir) {
    ProcessResult result;
    if (exe.empty() || any_nul(exe, args, working_dir)) {
        result.start_error = EINVAL;
        return result;
    }
    pid_t pid = 0;
    int err = spawn_child(&pid, exe, args, working_dir);
    if (err != 0) {
        result.start_error = err;
        return result;
    }
    result.started = 1;
    int status = 0;
    // started stays 1 while exited and signal stay 0: the program ran, but how it ended is
    // unknown.
    if (wait_for_child(pid, &status) != 0) return result;
    if (WIFEXITED(status)) {
        result.exited = 1;
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}
