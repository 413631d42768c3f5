// Keeps the program's signal handling from a library that takes signals over (POSIX).
#include "upscaler/system/signal_guard.h"

#include <signal.h>

#include <new>

// Records the disposition of each signal that can be read and later writes back those whose
// handler or flags differ. signals_restore frees the record, so a snapshot serves one restore.
struct SignalSnapshot {
    struct sigaction action[NSIG];
    bool taken[NSIG];
};

SignalSnapshot* signals_snapshot() {
    SignalSnapshot* s = new (std::nothrow) SignalSnapshot;
    if (s == nullptr) return nullptr;
    // With a null new action sigaction only reads; taken marks the entries that signals_restore
    // may use.
    for (int sig = 1; sig < NSIG; ++sig) s->taken[sig] = sigaction(sig, nullptr, &s->action[sig]) == 0;
    return s;
}

void signals_restore(SignalSnapshot* s) {
    if (s == nullptr) return;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now = {};
        if (!s->taken[sig] || sigaction(sig, nullptr, &now) != 0) continue;
        const bool same = now.sa_handler == s->action[sig].sa_handler && now.sa_flags == s->action[sig].sa_flags;
        if (!same) sigaction(sig, &s->action[sig], nullptr);
    }
    delete s;
}
