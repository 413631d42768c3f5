// How a failed run is told on standard error: its kind, then its message.
#include "upscaler/failure.h"

#include <cstdio>

#include "upscaler/options.h"

namespace {

bool says(const std::string& reason, const char* words) { return reason.find(words) != std::string::npos; }

}  // namespace

const char* failure_kind_word(FailureKind kind) {
    switch (kind) {
        case failure_damaged: return "damaged";
        case failure_not_picture: return "not-picture";
        case failure_cannot_write: return "cannot-write";
        case failure_too_large: return "too-large";
        case failure_out_of_memory: return "out-of-memory";
        case failure_device: return "device";
        case failure_model: return "model";
        case failure_usage: return "usage";
    }
    return "usage";
}

int report_failure(FailureKind kind, const std::string& message) {
    const std::string lines =
        std::string("failure: ") + failure_kind_word(kind) + "\nmirelo-converter: " + message + "\n";
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
    return kind == failure_usage ? status_usage : status_failed;
}

// A reader names one format ("not a readable TIFF image") when the file has its signature and yet does not read:
// that file is damaged. Naming them all, it found no signature it knows.
FailureKind input_failure_kind(const std::string& reason) {
    if (says(reason, "not enough memory")) return failure_out_of_memory;
    if (says(reason, "too large")) return failure_too_large;
    if (says(reason, "cut short") || says(reason, "damaged") || says(reason, "corrupt") || says(reason, "is empty"))
        return failure_damaged;
    if (says(reason, "not a readable ") && !says(reason, ", ")) return failure_damaged;
    return failure_not_picture;
}

FailureKind output_failure_kind(const std::string& reason) {
    return says(reason, "not enough memory") ? failure_out_of_memory : failure_cannot_write;
}
