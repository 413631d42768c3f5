// One conversion job: one image path and the current settings become one run of the up-scaler, waited for.
#pragma once

#include <string>

#include "convert/conversion_settings.h"

enum ConversionEnd {
    conversion_ran = 0,              // the up-scaler was tried (see started and exit_code)
    conversion_skipped_not_a_file,   // empty, missing, a folder, a device or a FIFO
    conversion_skipped_not_an_image, // the size check could not read it as an image
    conversion_declined,             // the user answered No to the large-image question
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

// The large-image question in the language of the moment; the caller picks the texts.
struct LargeImageQuestion {
    std::string caption;
    std::string text;
};

// Runs one job now and waits for it. Relative paths are taken from the working directory.
ConversionOutcome convert_image(const ConversionSettings& settings, const std::string& path,
                                const LargeImageQuestion& question);
