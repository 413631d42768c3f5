// Where an output picture's bytes go: a hidden temporary file that takes the output's place only once it is whole,
// or the standard output.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct OutputSink;
using OutputSinkPtr = std::unique_ptr<OutputSink, void (*)(OutputSink*)>;

// Takes the standard output for the picture (system/standard_output.h), before any work is done: from then on only
// the picture goes there. A terminal is refused. 0, or -1 with *reason.
int sink_claim_standard_output(std::string* reason);

// For a path, a temporary file beside it (upscaler_temp_path: FOLDER/.NAME.PID.part, PID this process's id); for
// standard_output_name, the standard output claimed before. Null with *reason saying why.
OutputSinkPtr sink_open(const std::string& path, std::string* reason);

// Appends the bytes. 0, or -1 with *reason in the system's words.
int sink_write(OutputSink* sink, const void* data, size_t size, std::string* reason);

// After the last byte: the temporary file is flushed to the disk and put in place as the path (put_result_in_place:
// a file that appeared there during the run is kept, the result numbered); the standard output is
// closed, so that its reader sees the picture's end. 0, or -1 with *reason. A sink dropped unfinished removes its
// temporary file.
int sink_finish(OutputSink* sink, std::string* reason);
