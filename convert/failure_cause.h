// What kind of failure ended a job, named so that the window can word it in its own language; the log keeps the
// English reason.
#pragma once

#include <string>

#include "convert/job_run.h"

enum FailureCause {
    cause_none = 0,
    cause_damaged,       // the picture is cut short or damaged
    cause_not_picture,   // not a picture, or a kind the up-scaler does not read
    cause_cannot_write,  // the output cannot be written (said by the up-scaler, or found before the run)
    cause_too_large,     // the input or the output is beyond the up-scaler's limits
    cause_out_of_memory,
    cause_device,       // the device asked for failed
    cause_model,        // a network file is missing or damaged
    cause_usage,        // the up-scaler refused its command line
    cause_crashed,      // a fault ended it
    cause_stopped,      // something outside ended it
    cause_not_started,  // the up-scaler is missing or cannot be started
    cause_no_output,    // it ended well but wrote nothing
    cause_not_a_file,   // refused before the run: missing, a folder or a device
    cause_empty_file,   // refused before the run: nothing in it
    cause_unreadable,   // refused before the run: its header reads as no picture, or it cannot be read
    cause_other,        // the up-scaler failed without naming the kind (an older or another up-scaler)
};

// The cause of a run's failure: how the process ended first (crashed, stopped), then the kind the up-scaler named
// on its "failure: " line, else what the front end saw. job_refused gives cause_unreadable: the queue knows better
// and says which refusal it was.
FailureCause failure_cause_of(JobFailure failure, const std::string& failure_said);
// The cause the up-scaler's "failure: KIND" names; cause_other for a kind this program does not know.
FailureCause cause_of_kind(const std::string& kind);
