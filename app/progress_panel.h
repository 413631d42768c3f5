// The progress area drawn over the picture while conversions run: the file, "n of N", the time, a bar,
// the last failure, and the summary when the batch ends.
#pragma once

#include <cstdint>
#include <string>

enum ProgressMode {
    progress_idle = 0,  // nothing drawn (a notice may still show)
    progress_running,   // a job runs
    progress_summary,   // the batch has ended; shown for a few seconds
};

// Everything the area shows, as plain values; the shell fills it from the queue's status each frame.
struct ProgressView {
    ProgressMode mode = progress_idle;
    std::string file_name;       // the running job's input file, without its folder
    int number = 0;              // n of "n of N"
    int total = 0;               // N
    int64_t elapsed_ms = 0;      // since the running job started
    bool bar_known = false;      // the up-scaler reports its progress: a filled bar, else a moving one
    int64_t done = 0;
    int64_t bar_total = 0;
    int64_t clock_ms = 0;        // moves the bar while the progress is not known
    std::string device;          // the device the up-scaler runs on, shown after the file name; "" for none
    bool has_failure = false;    // the last failure of this batch
    std::string failure_name;
    std::string failure_reason;
    int converted = 0;           // the summary's figures
    int failed = 0;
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
// "0:07", "12:34", "1:02:03".
std::string format_elapsed(int64_t milliseconds);
// The part after the last separator ('/', and on Windows '\\' too).
std::string file_name_of(const std::string& path);
