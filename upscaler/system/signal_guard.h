// Keeps the program's signal handling from a library that takes signals over. An OpenCL driver built on LLVM
// (pocl) installs LLVM's handlers when it is loaded or compiles: they let SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM
// pass without ending the program, and end it on SIGTERM without the clean-up of its temporary file.
#pragma once

struct SignalSnapshot;

// Every signal's disposition now; nullptr when it could not be taken (then nothing is put back).
SignalSnapshot* signals_snapshot();

// Puts back each disposition that has changed since the snapshot, and frees it.
void signals_restore(SignalSnapshot* snapshot);
