// One conversion job run at once and waited for, for tests and benchmarks that look at a single job from the
// admission to the up-scaler's end; the program itself queues its jobs (convert/conversion_queue.h).
#pragma once

#include <string>

#include "convert/admission.h"
#include "convert/conversion_settings.h"

enum ConversionEnd {
    conversion_ran = 0,               // the up-scaler was tried (see started and exit_code)
    conversion_skipped_not_a_file,    // missing, a folder, a device or a FIFO
    conversion_skipped_not_an_image,  // the size check could not read it as an image
    conversion_declined,              // the user answered No to the large-image question
};

struct ConversionOutcome {
    ConversionEnd end = conversion_skipped_not_a_file;
    int asked = 0;           // the large-image question was shown
    int started = 0;         // the up-scaler was started
    int start_error = 0;     // errno when it could not be started
    int exit_code = -1;      // its exit status when it ended by itself, else -1
    int signal = 0;          // the signal that ended it, else 0
    int output_written = 0;  // output_path exists and is new or changed since the start
    std::string output_path;
};

// Runs one job now and waits for it: admission, the question when needed, the run, then the working directory
// put back to settings.start_dir.
ConversionOutcome convert_image(const ConversionSettings& settings, const std::string& path,
                                const LargeImageQuestion& question);
