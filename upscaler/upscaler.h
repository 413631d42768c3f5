// The up-scaler's whole run: options in, a picture out, an exit status back.
#pragma once

// Runs with the program's arguments and returns the exit status: 0 done, 1 the input could not
// be read or the output written, 2 a bad command line.
int run_upscaler(int argc, char** argv);
