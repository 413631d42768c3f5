// Saving the settings while the program runs, and telling once when option.bini cannot be written.
#pragma once

#include <string>

// Saves the settings store (settings_handle) to option.bini in the working directory. 0 when saved. A failure is
// told once: the first one after the start or after a good save is written to the log in start_dir, naming the
// file and the reason, and gives 1 with the reason in *why for the caller to show on screen; a failure already
// told gives -1 and says nothing. A store that is not open (option.bini could not be read at the start, or was
// refused and could not be moved aside) counts as a failure too: a change then would be lost without a word.
int save_settings_telling_once(const std::string& start_dir, std::string* why);

// A new run of the program: no failure told yet.
void forget_told_save_failure();
