// How a failed run is told on standard error: its kind, then its message.
#include "upscaler/failure.h"

#include <cstdio>

#include "upscaler/options.h"

namespace {

bool says(const std::string& reason, const char* words) { return reason.find(words) != std::string::npos; }

}  // namespace

const char* failure_kind_word(FailureKind kind) {
    switch (kind) {
        case FAILURE_DAMAGED: return "damaged";
        case FAILURE_NOT_PICTURE: return "not-picture";
        case FAILURE_CANNOT_WRITE: return "cannot-write";
        case FAILURE_TOO_LARGE: return "too-large";
        case FAILURE_OUT_OF_MEMORY: return "out-of-memory";
        case FAILURE_DEVICE: return "device";
        case FAILURE_MODEL: return "model";
        case FAILURE_USAGE: return "usage";
    }
    return "usage";
}

int report_failure(FailureKind kind, const std::string& message) {
    const std::string lines =
        std::string("failure: ") + failure_kind_word(kind) + "\nmirelo-converter: " + message + "\n";
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
    return kind == FAILURE_USAGE ? STATUS_USAGE : STATUS_FAILED;
}

// A reader names one format ("not a readable TIFF image") when the file has its signature and yet does not read:
// that file is damaged. Naming them all, it found no signature it knows.
FailureKind input_failure_kind(const std::string& reason) {
    if (says(reason, "not enough memory")) return FAILURE_OUT_OF_MEMORY;
    if (says(reason, "too large")) return FAILURE_TOO_LARGE;
    if (says(reason, "cut short") || says(reason, "damaged") || says(reason, "corrupt") || says(reason, "is empty"))
        return FAILURE_DAMAGED;
    if (says(reason, "not a readable ") && !says(reason, ", ")) return FAILURE_DAMAGED;
    return FAILURE_NOT_PICTURE;
}

FailureKind output_failure_kind(const std::string& reason) {
    return says(reason, "not enough memory") ? FAILURE_OUT_OF_MEMORY : FAILURE_CANNOT_WRITE;
}
