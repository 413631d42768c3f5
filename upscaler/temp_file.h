// Creates the up-scaler's temporary output file under its per-run name.
#pragma once

#include <string>

// Creates upscaler_temp_path(output_path, this process's id) as a new, empty file open for writing (mode 0600), after
// removing whatever a killed run left under that name, and arms the signal clean-up for it first.
// Returns the descriptor, or -1 with errno set and the clean-up disarmed.
int create_temp_file(const std::string& output_path);
