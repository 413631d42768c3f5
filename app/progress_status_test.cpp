// Checks how the queue's status becomes the progress area's view: the running job, the summary's few seconds,
// and the moment between two jobs.
#include "app/progress_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A status in mid-job, third of twelve, started at 1000 on the queue's clock. Tests that call for
// 8200 therefore look at it 7200 ms into the job, with a quarter of its steps done (4 of 16).
QueueStatus running_job() {
    QueueStatus s;
    s.busy = true;
    s.running = true;
    s.current_input = "/pics/holiday/IMG_0001.JPG";
    s.current_number = 3;
    s.batch_total = 12;
    s.started_ms = 1000;
    s.progress_known = true;
    s.progress_done = 4;
    s.progress_total = 16;
    return s;
}

// A batch that ended at 10000 with 11 converted and 1 failed. With a single failure, the first and
// the last are the same picture; a test that must tell them apart has to overwrite one pair
// itself. Where the results went is left unset too.
QueueStatus finished(bool cancelled) {
    QueueStatus s;
    s.batch_finished = true;
    s.batch_cancelled = cancelled;
    s.finished_ms = 10000;
    s.converted = 11;
    s.failed = 1;
    s.has_failure = true;
    s.failure_input = "/pics/broken.png";
    s.failure_reason = "exit status 1";
    s.first_failure_input = s.failure_input;
    s.first_failure_reason = s.failure_reason;
    return s;
}

TEST(ProgressStatus, ARunningJobShowsItsNamePlaceTimeAndBar) {
    ProgressView v = progress_view_of(running_job(), 8200, ProgressView{});
    EXPECT_EQ(v.mode, progress_running);
    EXPECT_EQ(v.file_name, "IMG_0001.JPG") << "the folder is shown, or the name lost";
    EXPECT_EQ(v.number, 3);
    EXPECT_EQ(v.total, 12);
    // 8200 - 1000: the time counts from the start of the running job, not of the batch.
    EXPECT_EQ(v.elapsed_ms, 7200);
    EXPECT_TRUE(v.bar_known);
    // The share is checked, not the raw counts: 4 of 16 is a quarter, so this holds in whatever
    // unit the view gives its bar.
    EXPECT_EQ(v.done * 4, v.bar_total);

    // The counts 4 and 16 stay in the status, so progress_known alone must decide whether the bar
    // is known.
    QueueStatus silent = running_job();
    silent.progress_known = false;
    EXPECT_FALSE(progress_view_of(silent, 8200, ProgressView{}).bar_known) << "an outside up-scaler gets a fixed bar";
}

// One device line and how the view must split it. 0 threads is expected where the line names no
// processor, so the area can tell the two kinds apart without reading the text.
struct DeviceCase {
    std::string line;    // what the up-scaler's device line said
    std::string device;  // the name shown
    int threads;         // > 0: the processor, on so many threads
};

TEST(ProgressStatus, TheDeviceShownIsWhatDoesTheWorkWithoutWhyAGpuWasLeft) {
    // Faults guarded: the device line lost on its way to the area; the note after "; " (for the log) crowding it;
    // the processor's name crowded by words that do not tell it apart, so that cutting it left "…YC".
    const std::vector<DeviceCase> cases = {
        {"", "", 0},
        {"NVIDIA GeForce RTX 3060 (OpenCL)", "NVIDIA GeForce RTX 3060 (OpenCL)", 0},
        {"processor, AMD EPYC, 2 threads", "AMD EPYC", 2},
        {"processor, AMD EPYC, 2 threads; the OpenCL device gfx1030 is not used: it is slower than the processor",
         "AMD EPYC", 2},
        {"processor, Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz, 1 thread", "Intel Core i7-8550U", 1},
        {"processor, 4 threads", "", 4},
        {"processor, Core, i5, 3 threads", "Core, i5", 3},
    };
    // The line goes in by way of a running job. A name may itself hold commas: from "processor,
    // Core, i5, 3 threads" the count must be taken off the end, leaving "Core, i5". A line with a
    // count but no name still gives its 4 threads, with an empty device.
    for (const DeviceCase& c : cases) {
        QueueStatus s = running_job();
        s.device = c.line;
        ProgressView v = progress_view_of(s, 8200, ProgressView{});
        EXPECT_EQ(v.device, c.device) << c.line;
        EXPECT_EQ(v.device_threads, c.threads) << c.line;
    }
    QueueStatus s = running_job();
    s.device = "NVIDIA GeForce RTX 3060 (OpenCL)";
    ProgressView before = progress_view_of(s, 8200, ProgressView{});
    // Busy but not running is the moment between two jobs. No device is set here, so the name can
    // come only from the view passed as previous.
    QueueStatus between;
    between.busy = true;
    EXPECT_EQ(progress_view_of(between, 8300, before).device, s.device) << "the device blinks off between two jobs";
}

// One moment at which the summary is looked at. now is on the same clock as finished_ms, which
// finished() sets to 10000, and fault is the text printed when the row fails.
struct SummaryCase {
    const char* fault;
    bool cancelled;
    int64_t now;
};

// The summary once went after five seconds, and with it any word of the failures.
TEST(ProgressStatus, TheSummaryStaysUntilTheUserMovesOn) {
    const std::vector<SummaryCase> cases = {
        {"no summary when the batch ends", false, 10000},
        {"the summary gone after five seconds", false, 10000 + 5000},
        {"the summary gone within the hour", false, 10000 + 3600000},
        {"a cancelled batch gets no summary", true, 11000},
    };
    // The ages run from 0 ms, the very moment the batch ends, to an hour (3600000 ms). The
    // previous view is empty each time, so the summary must come from the status alone.
    for (const SummaryCase& c : cases) {
        ProgressView v = progress_view_of(finished(c.cancelled), c.now, ProgressView{});
        // Ends the test at the first wrong mode, since the counts and names below mean nothing
        // without a summary.
        ASSERT_EQ(v.mode, progress_summary) << c.fault;
        EXPECT_EQ(v.converted, 11) << c.fault;
        EXPECT_EQ(v.failed, 1) << c.fault;
        EXPECT_EQ(v.cancelled, c.cancelled) << c.fault;
        EXPECT_EQ(v.failure_name, "broken.png") << c.fault;
        EXPECT_EQ(v.failure_reason, "exit status 1") << c.fault;
    }
    // Only the flag is cleared; the counts, the failure and finished_ms stay. One millisecond
    // after the end the view must already be idle, so neither the clock nor leftover counts may
    // bring the summary back.
    QueueStatus dismissed = finished(false);
    dismissed.batch_finished = false;
    EXPECT_EQ(progress_view_of(dismissed, 10001, ProgressView{}).mode, progress_idle) << "a summary put away stays";
    EXPECT_EQ(progress_view_of(QueueStatus{}, 5, ProgressView{}).mode, progress_idle)
        << "a fresh queue shows something";
}

TEST(ProgressStatus, BetweenTwoJobsTheLastOneStaysAndTheNoticeIsKept) {
    ProgressView before = progress_view_of(running_job(), 8200, ProgressView{});
    // Written into the view itself, as the shell's update_progress does after each call.
    // progress_view_of has to carry it over from the previous view.
    before.notice = "settings moved";
    QueueStatus between;
    between.busy = true;
    // One more than the 12 of the earlier view. The file name must be kept from that view while
    // the total is taken fresh from the status.
    between.batch_total = 13;
    ProgressView v = progress_view_of(between, 8300, before);
    EXPECT_EQ(v.mode, progress_running) << "the area blinks off between two jobs";
    EXPECT_EQ(v.file_name, "IMG_0001.JPG");
    EXPECT_EQ(v.total, 13) << "a drop meanwhile not counted";
    EXPECT_EQ(v.notice, "settings moved");
    // Going idle drops the job but not the notice, so keeping it must not depend on the mode.
    EXPECT_EQ(progress_view_of(QueueStatus{}, 9000, before).notice, "settings moved") << "the notice lost when idle";
}

// A drop with nothing to convert once left the picture as it was: its summary names the folder for as long as
// any summary shows.
TEST(ProgressStatus, ADropWithNothingToConvertShowsItsFolderUntilTheUserMovesOn) {
    QueueStatus s;
    s.batch_finished = true;
    s.finished_ms = 10000;
    s.nothing_found = true;
    s.nothing_found_folder = "/pics/holiday/empty";
    for (int64_t now : {int64_t(10000), int64_t(10000 + 5000), int64_t(10000 + 3600000)}) {
        ProgressView v = progress_view_of(s, now, ProgressView{});
        // The view has no separate field checked for the folder: file_name carries its last part,
        // and nothing_found tells that it is a folder and not a picture.
        ASSERT_EQ(v.mode, progress_summary) << "nothing shown for the empty drop at " << now;
        EXPECT_TRUE(v.nothing_found);
        EXPECT_EQ(v.file_name, "empty") << "the folder's own name, without the path";
    }
    EXPECT_FALSE(progress_view_of(finished(false), 10000, ProgressView{}).nothing_found)
        << "a batch that ran said nothing was found";
}

// The inputs of one estimate and the milliseconds expected. A current_pixels of -1 is a running
// job of unknown size; a left of -1 means no estimate yet, which differs from 0, nothing left to
// do.
struct TimeLeftCase {
    const char* fault;
    int64_t converted_pixels, converted_ms;
    int sized_converted;
    bool running;
    int64_t current_pixels, started_ms;
    int64_t waiting_pixels;
    int waiting_unsized;
    int64_t now, left;
};

TEST(ProgressStatus, TheTimeLeftComesFromThePixelsDoneAndTheirTime) {
    // 1000 pixels a second in every row that has a rate.
    const std::vector<TimeLeftCase> cases = {
        {"an estimate before any file is done", 0, 0, 0, true, 1000, 0, 5000, 0, 100, -1},
        {"the waiting pixels not counted", 2000, 2000, 1, false, -1, 0, 5000, 0, 100, 5000},
        {"the running job's time so far not taken off", 2000, 2000, 1, true, 3000, 1000, 0, 0, 2000, 2000},
        {"a job run past its estimate counted backwards", 2000, 2000, 1, true, 1000, 0, 4000, 0, 9000, 4000},
        {"a job of unknown size not counted as the average", 3000, 3000, 2, true, -1, 0, 0, 2, 0, 4500},
        {"a refused input (no pixels) given time", 1000, 1000, 1, false, -1, 0, 0, 0, 0, 0},
    };
    // Unknown sizes: 3000 pixels over 2 jobs average 1500, so the running job and two waiting ones
    // make 4500 pixels, 4500 ms at this rate. Time so far: 3000 pixels need 3000 ms, 1000 have
    // passed, 2000 remain. A job 9000 ms into an estimated 1000 adds 0 rather than -8000, leaving
    // the 4000 of the waiting pixels.
    for (const TimeLeftCase& c : cases) {
        QueueStatus s;
        s.busy = true;
        s.running = c.running;
        s.converted_pixels = c.converted_pixels;
        s.converted_ms = c.converted_ms;
        s.sized_converted = c.sized_converted;
        s.current_pixels = c.current_pixels;
        s.started_ms = c.started_ms;
        s.waiting_pixels = c.waiting_pixels;
        s.waiting_unsized = c.waiting_unsized;
        EXPECT_EQ(batch_time_left_ms(s, c.now), c.left) << c.fault;
    }
    // The rate is one pixel a millisecond and the average job takes 1000 ms. The running job is
    // already 7200 ms old, so it adds nothing and the 9000 waiting pixels give the whole 9000 ms.
    QueueStatus s = running_job();
    s.converted_pixels = 1000;
    s.converted_ms = 1000;
    s.sized_converted = 1;
    s.waiting_pixels = 9000;
    EXPECT_EQ(progress_view_of(s, 8200, ProgressView{}).time_left_ms, 9000) << "the time left not shown";
    // Unlike the file name and the device, the time left is worked out from the status again: the
    // previous view passed is empty, yet the figure must stay the same.
    QueueStatus between = s;
    between.running = false;
    EXPECT_EQ(progress_view_of(between, 8300, ProgressView{}).time_left_ms, 9000) << "the time left blinks off";
}

TEST(ProgressStatus, AProcessorIsNamedByTheWordsThatTellIt) {
    // Fault guarded: the cut of a long name leaving its start and end ("Intel(R) Core(TM)…@ 2.40GHz") or "…YC".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz", "Intel Core i7-8550U"},
        {"Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz", "Intel Xeon E5-2680 v4"},
        {"11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz", "11th Gen Intel Core i7-1165G7"},
        {"AMD EPYC 7B13 64-Core Processor", "AMD EPYC 7B13"},
        {"AMD Ryzen 7 5800H with Radeon Graphics", "AMD Ryzen 7 5800H"},
        {"AMD Ryzen 9 7950X 16-Core Processor           ", "AMD Ryzen 9 7950X"},
        {"AMD EPYC", "AMD EPYC"},
        {"Apple M2", "Apple M2"},
        {"Processor", "Processor"},  // nothing else to name it by
    };
    // Padding at the end of a name has to go as well, while words before the maker, such as "11th
    // Gen", stay. Stripping must not leave an empty name: "Processor" alone comes back whole.
    for (const auto& c : cases) EXPECT_EQ(short_processor_name(c.first), c.second) << c.first;
}

// beside and in_output count the results that went to each place, and one_folder tells whether
// those beside their inputs share a folder. folder is the one the summary should name, empty when
// there is no single one to name.
struct PlaceViewCase {
    const char* fault;
    int beside, in_output;
    bool one_folder;
    ResultPlace place;
    std::string folder;
};

TEST(ProgressStatus, TheSummarySaysWhereTheResultsWent) {
    const std::vector<PlaceViewCase> cases = {
        {"nothing converted, yet a place named", 0, 0, true, place_none, ""},
        {"one folder beside the pictures not named", 3, 0, true, place_beside_one, "/pics/holiday"},
        {"several folders named as one", 3, 0, false, place_beside_many, ""},
        {"the output folder not named", 0, 2, true, place_output_folder, "/start/output"},
        {"both places told as one", 1, 2, true, place_both, "/start/output"},
    };
    for (const PlaceViewCase& c : cases) {
        // finished() reports 11 converted in every row, so the row expecting place_none shows that
        // the place follows the two counts set below and not the number converted.
        QueueStatus s = finished(false);
        s.beside_inputs = c.beside;
        // With several folders the status still holds one of them, yet the view must leave it out,
        // as it would stand for the others. When both places were used, the output folder is the
        // one named.
        s.beside_folder = c.beside > 0 ? "/pics/holiday" : "";
        s.beside_one_folder = c.one_folder;
        s.in_output_folder = c.in_output;
        s.output_folder = c.in_output > 0 ? "/start/output" : "";
        ProgressView v = progress_view_of(s, 10000, ProgressView{});
        EXPECT_EQ(v.place, c.place) << c.fault;
        EXPECT_EQ(v.place_folder, c.folder) << c.fault;
    }
}

TEST(ProgressStatus, TheSummaryNamesTheFirstFailureAndRunningTheLast) {
    // The first and last failures get different names and causes, so that a view mixing the two
    // pairs is caught.
    QueueStatus s = finished(false);
    s.failed = 2;
    s.first_failure_input = "/pics/first.png";
    s.first_failure_cause = cause_damaged;
    s.failure_input = "/pics/last.png";
    s.failure_cause = cause_crashed;
    s.skipped = 6;
    s.log_file = "/start/mirelo_win_tandrup.log";
    ProgressView summary = progress_view_of(s, 10000, ProgressView{});
    EXPECT_EQ(summary.failure_name, "first.png") << "the summary names the last failure";
    EXPECT_EQ(summary.failure_cause, cause_damaged);
    EXPECT_EQ(summary.skipped, 6) << "the skipped pictures not counted";
    EXPECT_EQ(summary.log_file, "/start/mirelo_win_tandrup.log") << "the log not named";
    QueueStatus running = running_job();
    running.has_failure = true;
    running.failure_input = s.failure_input;
    running.failure_cause = s.failure_cause;
    // The first failure is given here too, so the view has to choose: the same status fields lead
    // to "last.png" while a job runs and to "first.png" in the summary.
    running.first_failure_input = s.first_failure_input;
    ProgressView view = progress_view_of(running, 8200, ProgressView{});
    EXPECT_EQ(view.failure_name, "last.png") << "while running the news is the latest failure";
    EXPECT_EQ(view.failure_cause, cause_crashed);
}

}  // namespace
