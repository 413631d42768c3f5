// The progress area drawn over the picture while conversions run: the file, "n of N", the time and the batch's time
// left, a bar, the last failure, and the summary when the batch ends, which stays until the user moves on.
#pragma once

#include <cstdint>
#include <string>

#include "convert/failure_cause.h"

enum ProgressMode {
    progress_idle = 0,  // nothing drawn (a notice may still show)
    progress_running,   // a job runs
    progress_summary,   // the batch has ended; shown until the next click, menu choice or drop
};

// Where the results of a batch went, as the summary says it.
enum ResultPlace {
    place_none = 0,       // nothing converted
    place_beside_one,     // beside the inputs, all in place_folder
    place_beside_many,    // beside the inputs, in several folders
    place_output_folder,  // in the output folder, place_folder
    place_both,           // some beside the inputs, some in the output folder, place_folder
};

// Everything the area shows, as plain values; the shell fills it from the queue's status each frame.
struct ProgressView {
    ProgressMode mode = progress_idle;
    std::string file_name;   // the running job's input file, without its folder
    int number = 0;          // n of "n of N"
    int total = 0;           // N
    int64_t elapsed_ms = 0;  // since the running job started
    bool bar_known = false;  // the up-scaler reports its progress: a filled bar, else a moving one
    int64_t done = 0;
    int64_t bar_total = 0;
    int64_t clock_ms = 0;       // moves the bar while the progress is not known
    int64_t time_left_ms = -1;  // the whole batch's, estimated once a file is done; -1 while not known
    std::string device;         // the device the up-scaler runs on, shown after the file name; "" for none
    int device_threads = 0;     // > 0: device is the processor's name (maybe ""), run on this many threads
    bool has_failure = false;   // while running the last failure of this batch, in the summary the first
    std::string failure_name;
    FailureCause failure_cause = cause_none;  // worded in the window's language
    std::string failure_reason;               // English, as in the log
    std::string log_file;                     // where the failures are told in full
    int converted = 0;                        // the summary's figures
    int skipped = 0;
    int failed = 0;
    ResultPlace place = place_none;
    std::string place_folder;
    bool cancelled = false;
    bool nothing_found = false;  // the summary of a drop with nothing to convert: file_name is its folder
    std::string notice;          // a message of one or two lines ('\n'), shown while idle; "" for none
};

// Fonts made by the shell at start-up; -1 until then. The small one is for the area's lines.
extern int progress_font;

// Draws the area on top of what is already in the back buffer, in language (0 Japanese, else English).
// Draws nothing when the view is idle without a notice, so an idle frame stays what it was.
void draw_progress(const ProgressView& view, int language);

// The text cut in the middle with "…" so that it fits max_width pixels in font; whole characters only.
std::string elide_middle(const std::string& text, int font, int max_width);
// The text's end that fits max_width pixels in font, after "…" when cut: a path's last folders, a name's model.
std::string elide_front(const std::string& text, int font, int max_width);
// "0:07", "12:34", "1:02:03".
std::string format_elapsed(int64_t milliseconds);
// The part after the last separator ('/', and on Windows '\\' too).
std::string file_name_of(const std::string& path);
