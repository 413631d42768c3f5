// A settings file refused for its contents is moved aside, so that the program can save again.
#pragma once

#include <string>

#include "bini/store.h"

inline const std::string damaged_settings_name = std::string(settings_file_name) + ".damaged";

// Called once the window is open, in the start directory, after the settings were read. When option.bini
// was refused for its contents (damaged or foreign), it is renamed to option.bini.damaged, or when that is
// taken by a copy of an earlier run to the first free one of option.bini.damaged.2, .3, ... (no copy is ever
// replaced, and the numbers go on as far as copies lie there), with the name in *kept_as, and settings_handle
// becomes a fresh store holding conversion_settings (the defaults), to be saved as usual. A file that cannot be
// read at all, a good one and a missing one are left alone. 1: moved aside; 0: nothing to do; -1: refused, but
// it could not be moved (the store stays closed; why_damaged_settings_stay says why).
int recover_damaged_settings(std::string* kept_as);

// Why the last call's damaged option.bini stays where it is, in a few words; "" when it did not stay.
std::string why_damaged_settings_stay();
