// Dropped folders become the images inside them, found off the window's thread and handed out in drop order.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Subfolders are entered down to this many levels below the dropped folder.
constexpr int walk_max_depth = 16;

// jpg, jpeg, png, bmp, gif, tif, tiff or webp after the last '.', in any case.
bool is_image_name(const std::string& name);
// Ends in tags this program's output names carry, e.g. "(noise_scale)(x2.0)(level1).png" or
// "(scale)(x1.5) (2).png": a result of an earlier conversion.
bool is_output_name(const std::string& name);

// Something a walk passed over, for the log: an unreadable folder, or one too deep.
struct WalkNote {
    std::string path;
    std::string reason;
};

// Why Windows cannot open a file by this name: a device's name (CON, nul.jpg, ...) or a character or ending no
// Windows name may hold; nullptr when the name is fine. The walk uses it on Windows only.
const char* windows_name_problem(const std::string& name);

// Walks folder depth-first and calls on_image for each image, in byte order of the full paths. Hidden names
// (starting with '.') and earlier results are skipped, symlinked folders (on Windows any reparse point: junctions
// too) are not entered, nor any folder that is one the walk is already inside; a symlink to a file counts as that
// file. Unreadable or too deep folders, and on Windows images whose names Windows cannot open, go to on_note. Stops early when *stop turns true or
// on_image returns false. stop may be nullptr; on_note may be empty.
void walk_folder(const std::string& folder, const std::function<bool(const std::string&)>& on_image,
                 const std::function<void(const WalkNote&)>& on_note, const std::atomic<bool>* stop);

// --- The intake: dropped and picked paths waiting for admission, in the order they came ---
// The window adds each path; a folder (or a symlink to one) is walked on a thread of its own, and its images
// come out in its place in the order as the walk finds them, so work starts long before a big walk ends.
// Any other path comes out as it went in. Window thread only, except where said.
void intake_add(const std::string& path);
// The next path in order: 1 with *path set; 0 when the next source is a walk that has found nothing more yet;
// -1 when nothing is waiting.
int intake_next(std::string* path);
// Something is waiting or still being walked (counts as busy for the Cancel item).
bool intake_pending();
// Notes of the walks so far, taken out (each given once), for the log. A dropped folder with no image to convert
// has one too.
std::vector<WalkNote> intake_take_notes();
// True once, with the first such folder, when the drops since the intake was last empty have all been handed
// out and gave no path at all because their folders held nothing to convert: the window says so.
bool intake_take_nothing_found(std::string* folder);
// Drops every waiting path and stops the walks; waits for their threads (each stops within one folder entry).
void intake_cancel();
