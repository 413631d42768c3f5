// Removes a half-written temporary file when the program is stopped by a signal or a console break.
#pragma once

// While armed, SIGTERM, SIGINT and SIGHUP (on Windows: Ctrl+C, Ctrl+Break and closing the
// console) remove path before the program ends as the stop would have ended it. One path at a
// time; arming again replaces it.
void temp_cleanup_arm(const char* path);
void temp_cleanup_disarm();

// What a stop does first: removes the armed file now, if any. Returns 0 when there was nothing
// to remove or it was removed.
int temp_cleanup_run();
