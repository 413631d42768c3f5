// One planned up-scaler run, watched while it goes: its progress, cancelling it, and what to report when it fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "convert/conversion_plan.h"
#include "platform/process.h"

enum JobFailure {
    job_ok = 0,
    job_not_started,  // the up-scaler is missing or cannot be started
    job_exit_status,  // it ended with a nonzero status
    job_crashed,      // a fault ended it (SIGSEGV, ...; on Windows an exception status such as 0xC0000005)
    job_stopped,      // something outside ended it (kill -9; on Windows Ctrl+C or a debugger), not a cancel of ours
    job_no_output,    // it ended with status 0 but left no new output file
    job_cancelled,    // cancel was asked for while it ran (not a failure to report)
    job_bad_output,   // the planned output cannot be written (folder, name length); the up-scaler was not started
    job_refused,      // the input was refused before the run (not an image, empty, not a file)
};

struct JobResult {
    JobFailure failure = job_ok;
    std::string reason;  // for a failure: what the progress area and the log say (English)
    ProcessResult process;
    int output_written = 0;    // the output file is new or changed since the start
    int temp_removed = 0;      // the up-scaler's temporary file (upscaler_temp_path) was left and has been removed
    std::string output_path;   // where the result is: the plan's output, or the numbered copy the up-scaler took
                               // because a file appeared at that name during the run; "" when it failed
    std::string note;          // for the log, about a run that went well: where its result went instead, and why
    int64_t upscaler_pid = 0;  // the up-scaler's process id, which names its temporary file; 0 when not started
    std::string device;        // what the up-scaler's last "device: " line said did the work; "" when none came
    std::string failure_said;  // the kind its last "failure: " line named ("damaged", ...); "" when none came
};

// How long a child gets between SIGTERM and SIGKILL when a run is cancelled.
constexpr int job_terminate_grace_ms = 2000;

// The reason shown for a failure, on one line (control characters as one_line_text shows them):
// "mirelo-converter/mirelo-converter_x64 not found" (relative to the start directory) for a missing program; the
// up-scaler's last message (from its last stderr line that begins with "mirelo-converter: ", whole even when a name
// in it holds a line break; else its last line), or "exit status N"; "the up-scaler crashed (segmentation fault,
// SIGSEGV)" or "... (access violation, 0xC0000005)", and "the up-scaler was stopped (killed, SIGKILL)" or "... (Ctrl+C,
// 0xC000013A)", each followed by "; it said: " and its last message when it left one; "no output file".
// job_bad_output and job_refused carry their own reasons (output_place_problem, the queue).
std::string job_failure_reason(JobFailure failure, const ConversionPlan& plan, const std::string& start_dir,
                               const ProcessResult& process, const std::string& stderr_tail);

// Why the plan's output cannot be written, found before any work: its folder takes no new files (read-only,
// missing, through a file, no permission), or its name or the up-scaler's temporary name is longer than the
// folder's file system allows. "" when the place is fine. The name is never changed to make it fit.
std::string output_place_problem(const ConversionPlan& plan);

// Creates the output folder when the plan asks for it, checks the output place (job_bad_output without starting
// anything), runs the plan, and reports each progress line through on_progress (may be empty) as it comes. When
// *cancel turns true the child is ended (SIGTERM, SIGKILL after job_terminate_grace_ms). After a run that did not
// succeed, however it ended, this run's temporary file beside the output is removed (never another run's) and
// nothing else: whatever stands at the output name is kept, since a file that appeared there during the run may be
// one a person saved (the shipped up-scaler only ever puts a whole result there). A result the up-scaler put at a
// numbered copy, because a file had appeared at the output name, is found from its "output-copy: N" line.
// cancel may be nullptr. on_device (may be empty) hears each new device the up-scaler names, as it comes.
JobResult run_job(const ConversionPlan& plan, const std::string& start_dir, const std::atomic<bool>* cancel,
                  const std::function<void(const ChildProgress&)>& on_progress,
                  const std::function<void(const std::string&)>& on_device = nullptr);
