// Removes a half-written temporary file when the program is stopped by a signal.
#pragma once

// While armed, SIGTERM, SIGINT and SIGHUP remove path before the program ends as the signal
// would have ended it. One path at a time; arming again replaces it.
void temp_cleanup_arm(const char* path);
void temp_cleanup_disarm();
