// The program's life: start-up, the frame loop and shutdown.
#pragma once

// Runs the program in the working directory: 0 after a normal end, 1 when no window could be opened
// (then option.bini is left exactly as it was).
int run_shell();
