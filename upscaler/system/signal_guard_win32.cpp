// Keeps the program's signal handling from a library that takes signals over (Windows): nothing to keep, as a
// stop reaches the program as a console event, which a driver loaded later does not take from it.
#include "upscaler/system/signal_guard.h"

SignalSnapshot* signals_snapshot() { return nullptr; }

void signals_restore(SignalSnapshot*) {}
