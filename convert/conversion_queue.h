// The conversion queue: jobs in arrival order, run one at a time by one worker thread, with a status for the window.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "convert/admission.h"
#include "convert/conversion_plan.h"
#include "convert/conversion_settings.h"
#include "convert/failure_cause.h"
#include "convert/job_run.h"

// --- Admission, on the window's thread (check_admission is in admission.h) ---
enum QueueOutcome {
    queue_added = 0,
    queue_refused,    // not a file, empty, or not a readable image: queued as a failure of the batch, logged
    queue_declined,   // the user answered No to the large-image question
    queue_duplicate,  // the same path with the same settings already waits or runs
    queue_held,       // a large picture of a drop, waiting for the one question about the drop
};

// The whole admission for one path: check_admission, the question through question.ask when it is needed, then
// queue_job. A path check_admission turns away is no silent skip: it takes its turn in the batch as a failure
// (job_refused) with its reason in the log, as the up-scaler's own failures do. Must run on the window's thread
// (the question box is a window).
QueueOutcome queue_image(const ConversionSettings& settings, const std::string& path,
                         const LargeImageQuestion& question);

// The large pictures of one drop (or one choice in the file dialog), held back so that the question is asked
// once for all of them when the drop has been read to its end. Each keeps the settings of its moment.
struct HeldImage {
    std::string path;  // absolute
    ConversionSettings settings;
    int64_t pixels = -1;  // its size from the header, for the batch's time left
};
struct HeldImages {
    std::vector<HeldImage> images;
    std::unordered_set<std::string> keys;  // which pictures these are, to hold each once
};

// queue_image for a path of a drop: a picture that needs the question joins *held instead (once, by identity,
// however many paths of the drop reach it) and the result is queue_held; anything else as queue_image, which
// never asks then.
QueueOutcome queue_image_of_drop(const ConversionSettings& settings, const std::string& path, HeldImages* held);
// The answer to the one question about *held: on Yes every held picture is queued, in the order found, else
// none is, and the batch counts them as skipped (a batch of its own when nothing else runs). Empties *held;
// returns how many were queued.
int queue_held_images(HeldImages* held, bool convert);

// Queues an admitted absolute path with a copy of settings taken now, and returns the output path chosen for it:
// the usual name, or with " (2)", " (3)", ... before ".png" when a job still waiting or running holds that name
// (compared as the file system compares names: see queue_set_name_case). A job gives its name back when it ends,
// so the same drop made again later replaces its earlier results. Starts the worker on first use. Never blocks
// on a running job. A job that fails is also appended to the log (event_log.h) in settings.start_dir, and so is the
// device a job's up-scaler names when the log named another last, and a result put at a numbered copy because a
// file appeared at its name during the run (JobResult::note). Returns ""
// and queues nothing when the same file (by identity, whatever path reached it) already waits or runs with the
// same settings of the result (noise, scale, output place): dropping a file twice converts it once. pixels is the
// input's width times height when known (-1 when not), from which the window estimates the batch's time left.
std::string queue_job(const ConversionSettings& settings, const std::string& absolute_path, int64_t pixels = -1);

// How output names are compared when one is taken: system_name_case unless a test sets another (while the queue
// is idle).
void queue_set_name_case(NameCase rule);

// While held, a batch whose jobs have all ended stays open for more: the window holds it while a drop is still
// being admitted, so that an input refused at once (or any quick job) does not end the batch before the rest of
// the same drop arrives, and the summary counts the whole drop. Releasing ends a batch that has nothing left.
void queue_hold_batch(bool hold);

// --- Control ---
// Ends the running up-scaler (SIGTERM, then SIGKILL after 2 s, on the worker's thread) and drops every waiting
// job. Returns at once. The batch ends as cancelled.
void queue_cancel();
// For quitting: cancel, then wait for the worker to finish (well under 3 s), but never longer than
// queue_stop_wait_ms: a worker held up anywhere (a file system that does not answer) is left behind, so that the
// program can end all the same. The queue can be used again after; a worker left behind touches it no more.
void queue_stop();
// Longer than a cancelled run takes to end (SIGTERM, SIGKILL after job_terminate_grace_ms) and be logged.
constexpr int queue_stop_wait_ms = job_terminate_grace_ms + 3000;

// --- What the window draws ---
// A batch runs from the first job queued while the queue was idle to the moment it is idle again.
struct QueueStatus {
    bool busy = false;     // a job is waiting or running: the Cancel item is enabled
    bool running = false;  // a job of this batch has started; the fields below describe the latest one.
                           // busy without running: the first job is about to start (or the worker is still
                           // ending a cancelled run)

    std::string current_input;    // absolute input path of the running job
    std::string current_output;   // its output path
    int current_number = 0;       // n of "n of N": 1 for the first job of the batch
    int batch_total = 0;          // N: jobs queued in this batch so far (grows while drops arrive)
    int64_t started_ms = 0;       // when the running job started, on steady_ms()'s clock
    bool progress_known = false;  // false: no progress line yet (draw an indeterminate bar)
    int64_t progress_done = 0;    // the last "progress DONE TOTAL" of the running job
    int64_t progress_total = 0;
    std::string device;  // what the up-scaler's latest "device: " line said did the work: kept from
                         // job to job, as the next names its own only after a moment

    int converted = 0;  // jobs of this batch that ended well
    int failed = 0;     // jobs of this batch that failed
    int skipped = 0;    // large pictures of this batch the user chose not to convert

    // Where the results of this batch went.
    int beside_inputs = 0;          // results written beside their inputs
    std::string beside_folder;      // the folder of the first of them
    bool beside_one_folder = true;  // all of them lie in beside_folder
    int in_output_folder = 0;       // results written in the output folder under the start directory
    std::string output_folder;      // that folder (of the first of them)

    bool has_failure = false;  // a job of this batch failed; the last one is described here
    std::string failure_input;
    JobFailure failure_kind = job_ok;
    FailureCause failure_cause = cause_none;
    std::string failure_reason;  // English, as in the log
    int64_t failure_ms = 0;
    std::string first_failure_input;  // the batch's first failure, which the summary names
    FailureCause first_failure_cause = cause_none;
    std::string first_failure_reason;
    std::string log_file;  // the log the failures were written to

    // For the batch's time left: the inputs' pixels (width times height from their headers) and the time taken.
    int64_t current_pixels = -1;   // the running job's; -1 when its header did not tell
    int64_t converted_pixels = 0;  // of the converted jobs whose size was known
    int sized_converted = 0;       // how many those are
    int64_t converted_ms = 0;      // how long they ran
    int64_t waiting_pixels = 0;    // of the waiting jobs whose size is known (0 for a refused input)
    int waiting_unsized = 0;       // waiting jobs whose size is not known

    bool batch_finished = false;   // the last batch has ended: show its summary until the user moves on
    bool batch_cancelled = false;  // ... and it ended by cancel
    int64_t finished_ms = 0;       // when it ended, on steady_ms()'s clock

    bool nothing_found = false;  // the last drop gave nothing to convert: a summary naming this folder
    std::string nothing_found_folder;

    uint64_t generation = 0;  // changes whenever anything above changes: redraw only when it moved
};

QueueStatus queue_status();
// The user has moved on (a click, a menu choice, a drop): the summary of the batch that ended is put away. Does
// nothing while a batch runs.
void queue_dismiss_summary();
// A drop whose folders held nothing to convert: when no batch is going on, the status ends an empty batch naming
// the folder, so that the window says so as long as it shows a summary. During a batch the log says it.
void queue_note_nothing_found(const std::string& folder);
// Waits until nothing is waiting or running, at most timeout_ms; true when idle. For tests and benchmarks: the
// window never waits on the queue.
bool queue_wait_idle(int timeout_ms);

// A monotonic clock in milliseconds, the one the status times are on.
int64_t steady_ms();
