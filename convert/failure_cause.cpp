// What kind of failure ended a job, from how the up-scaler ended and the kind it named.
#include "convert/failure_cause.h"

namespace {

struct KindName {
    const char* kind;
    FailureCause cause;
};

// The up-scaler's words for its failures, as it writes them after "failure: ".
const KindName kinds[] = {
    {"damaged", cause_damaged},
    {"not-picture", cause_not_picture},
    {"cannot-write", cause_cannot_write},
    {"too-large", cause_too_large},
    {"out-of-memory", cause_out_of_memory},
    {"device", cause_device},
    {"model", cause_model},
    {"usage", cause_usage},
};

}  // namespace

FailureCause cause_of_kind(const std::string& kind) {
    for (const KindName& k : kinds)
        if (kind == k.kind) return k.cause;
    return cause_other;
}

FailureCause failure_cause_of(JobFailure failure, const std::string& failure_said) {
    switch (failure) {
        case job_ok:
        case job_cancelled: return cause_none;
        case job_crashed: return cause_crashed;
        case job_stopped: return cause_stopped;
        case job_not_started: return cause_not_started;
        case job_bad_output: return cause_cannot_write;
        case job_refused: return cause_unreadable;
        case job_exit_status: return cause_of_kind(failure_said);
        case job_no_output: return failure_said.empty() ? cause_no_output : cause_of_kind(failure_said);
    }
    return cause_other;
}
