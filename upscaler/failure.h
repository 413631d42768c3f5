// How a failed run is told on standard error: a line naming its kind, in a fixed form for the front end to word in
// the window's language, then the message for a person.
#pragma once

#include <string>

enum FailureKind {
    failure_damaged,       // the input is cut short or damaged
    failure_not_picture,   // the input is not a picture, or not one of the formats read
    failure_cannot_write,  // the output cannot be written
    failure_too_large,     // the input or the output is beyond the size limits
    failure_out_of_memory,
    failure_device,  // the OpenCL device asked for failed
    failure_model,   // a network file is missing or damaged
    failure_usage,   // a bad command line
};

// The kind's word in the "failure: " line: damaged, not-picture, cannot-write, too-large, out-of-memory, device,
// model, usage.
const char* failure_kind_word(FailureKind kind);

// Writes "failure: KIND" and "mirelo-converter: MESSAGE", each ended by a line feed, in one write, so that nothing
// else printed comes between them. Returns the exit status the kind ends the run with: 2 for usage, 1 otherwise.
int report_failure(FailureKind kind, const std::string& message);

// The kind of a failure to read the input, from the reader's reason: memory, size, damage (a file that has a format's
// signature and does not read is that format's file, damaged), else not a picture (a missing or unreadable file
// included: it gives no picture either).
FailureKind input_failure_kind(const std::string& reason);

// The kind of a failure to write the output: out of memory when the reason says so, else cannot-write.
FailureKind output_failure_kind(const std::string& reason);
