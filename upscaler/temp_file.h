// Creates the up-scaler's temporary output file under its per-run name, and puts the finished one in place.
#pragma once

#include <string>

// Creates upscaler_temp_path(output_path, this process's id) as a new, empty file open for writing (mode 0600), after
// removing whatever a killed run left under that name, and arms the signal clean-up for it first.
// Returns the descriptor, or -1 with errno set and the clean-up disarmed.
int create_temp_file(const std::string& output_path);

// Notes which file stands at output_path as the run begins, before any work: the one file a result may replace.
void note_output_at_start(const std::string& output_path);

// Puts the finished temporary file temp in place as output_path. When the output was noted at the start:
// - the file noted then, unchanged since, is replaced (a conversion made again replaces its earlier result);
// - where nothing stands, the name is taken in a step that never replaces, so a file appearing meanwhile is kept;
// - a file that appeared during the run (or the noted one, written meanwhile) is kept, and the result goes to the
//   first free numbered copy, "NAME (2).png", "NAME (3).png", ... (common/copy_name.h), each taken the same way; standard
//   error then says so, and its last line is output_copy_line with the number.
// An output not noted is replaced, whatever stands there. Returns 0, or -1 with *reason in words.
int put_result_in_place(const std::string& temp, const std::string& output_path, std::string* reason);
