// Removes a half-written temporary file when the program is stopped by a signal (POSIX).
//
// The front end cancels a conversion with SIGTERM; without this a large hidden file stays beside
// the output. Every signal whose default is to end the process is caught (SIGUSR1 from a stray
// kill, a crash's SIGSEGV or SIGABRT, ...): the file goes, and the process then ends as the signal
// would have ended it. A signal ignored or handled by someone else when the first file is armed
// (nohup's SIGHUP, a sanitizer's SIGSEGV) is left so. SIGPIPE is ignored instead (main_posix.cpp):
// a closed pipe on standard error must not end the work. The handler only calls
// async-signal-safe functions (unlink, sigaction, raise).
#include "upscaler/system/temp_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

// The signals whose default action ends the process, real-time ones aside; SIGKILL and SIGSTOP cannot be caught.
const int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
};
char armed_path[4096];
volatile sig_atomic_t armed = 0;
bool handlers_installed = false;

void on_signal(int sig) {
    temp_cleanup_run();
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
    raise(sig);  // delivered when the handler returns: ends the process with the signal's status
}

// Catches sig where it still has its default action.
void catch_if_default(int sig, const struct sigaction& sa) {
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) != 0) return;
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL) sigaction(sig, &sa, nullptr);
}

void install_handlers() {
    if (handlers_installed) return;
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigfillset(&sa.sa_mask);  // one clean-up at a time
    for (int sig : ending_signals) catch_if_default(sig, sa);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catch_if_default(sig, sa);
    handlers_installed = true;
}

// The path is copied with the signals held back, so the handler never sees half a name.
void with_signals_blocked(void (*change)(const char*), const char* path) {
    sigset_t block, old;
    sigfillset(&block);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    change(path);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void temp_cleanup_arm(const char* path) {
    if (std::strlen(path) >= sizeof armed_path) return;
    install_handlers();
    with_signals_blocked(
        [](const char* p) {
            armed = 0;  // a handler on another thread must not see half a name
            std::strcpy(armed_path, p);
            armed = 1;
        },
        path);
}

void temp_cleanup_disarm() {
    with_signals_blocked([](const char*) { armed = 0; }, nullptr);
}

int temp_cleanup_run() { return armed && unlink(armed_path) != 0 ? -1 : 0; }
