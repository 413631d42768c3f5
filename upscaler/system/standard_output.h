// The standard output taken over for a picture's bytes; one implementation per system.
#pragma once

// Returns a descriptor (for file_write_all) that writes, byte for byte, where the standard output went, and points
// the standard output itself at the null device: whatever else is printed there (progress lines, a library's
// messages) can then never land among the picture's bytes. -1 with errno set when it cannot be done.
int standard_output_take();

// Whether the standard output is a terminal, where a picture's bytes would only garble the screen.
bool standard_output_is_terminal();
