// Removes a half-written temporary file when the program is stopped by a signal (POSIX).
//
// The front end cancels a conversion with SIGTERM; without this a large hidden file stays beside
// the output. The handler only calls async-signal-safe functions (unlink, sigaction, raise).
#include "upscaler/temp_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

const int cleanup_signals[] = {SIGTERM, SIGINT, SIGHUP};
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

void install_handlers() {
  if (handlers_installed) return;
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : cleanup_signals) sigaddset(&sa.sa_mask, sig);
  for (int sig : cleanup_signals) sigaction(sig, &sa, nullptr);
  handlers_installed = true;
}

// The path is copied with the signals held back, so the handler never sees half a name.
void with_signals_blocked(void (*change)(const char*), const char* path) {
  sigset_t block, old;
  sigemptyset(&block);
  for (int sig : cleanup_signals) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  change(path);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void temp_cleanup_arm(const char* path) {
  if (std::strlen(path) >= sizeof armed_path) return;
  install_handlers();
  with_signals_blocked([](const char* p) {
    armed = 0;  // a handler on another thread must not see half a name
    std::strcpy(armed_path, p);
    armed = 1;
  }, path);
}

void temp_cleanup_disarm() {
  with_signals_blocked([](const char*) { armed = 0; }, nullptr);
}

int temp_cleanup_run() { return armed && unlink(armed_path) != 0 ? -1 : 0; }
