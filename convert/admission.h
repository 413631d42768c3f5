// Whether a path may become a conversion job: the file check and the large-image size check.
#pragma once

#include <cstdint>
#include <string>

#include "convert/conversion_settings.h"

// The large-image question in the language of the moment; the caller picks the texts and what asks it (in the
// program the kit's question box, ask_yes_no), so that the conversion job needs no window of its own.
struct LargeImageQuestion {
    std::string caption;
    std::string text;
    int (*ask)(const std::string& caption, const std::string& text) = nullptr;  // 1 for Yes, 0 for No
};

// The question's answer: 1 for Yes; 0 for No, and when there is nothing to ask it with, where not converting is
// the safe answer.
int ask_large_image_question(const LargeImageQuestion& question);

// Whether a path may become a job; runs on the window's thread when a job is queued.
enum AdmissionCheck {
    admit_now = 0,            // queue it
    admit_ask_first,          // a large image with the warning on: ask the question, queue on Yes
    admit_skip_not_a_file,    // missing, a folder, a device or a FIFO
    admit_skip_not_an_image,  // the warning is on and the header does not read as an image
};

// Resolves path against the working directory into *absolute and decides whether it may be queued. Reads only
// the image's header (and only when settings.caution is 0); never asks anything. An image whose size the header
// does not give is admitted. A file that cannot be read at all is skipped as no image, with the system's reason in
// *unreadable when it is given. With pixels given, the header is read whatever the warning says, and *pixels is
// the image's width times height, or -1 when the header does not tell (the image is then admitted all the same
// when the warning is off).
AdmissionCheck check_admission(const ConversionSettings& settings, const std::string& path, std::string* absolute,
                               std::string* unreadable = nullptr, int64_t* pixels = nullptr);
