// The log of failures and notes: one line per event whatever the names hold, rotated once past 1 MiB.
#include "convert/event_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "convert/conversion_plan.h"
#include "common/files.h"

namespace {

// The worker and the window both write; one line must never be split by another. Never destroyed: a worker left
// running at the program's end may still hold it.
std::timed_mutex& log_lock() {
    static std::timed_mutex* lock = new std::timed_mutex;
    return *lock;
}

// Whether a refusal of the log was seen and told: none, seen, told.
enum Refusal { refusal_none = 0, refusal_seen, refusal_told };
std::atomic<int> refusal{refusal_none};

std::string utc_stamp(int64_t unix_seconds) {
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
#ifdef _WIN32
    if (gmtime_s(&tm, &t) != 0) return "0000-00-00T00:00:00Z";
#else
    if (gmtime_r(&t, &tm) == nullptr) return "0000-00-00T00:00:00Z";
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace

std::string one_line_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char ch : text) {
        if (ch < 0x20 || ch == 0x7f) {
            // U+2400 + ch, or U+2421 for DEL, in UTF-8: E2 90 80+ch / E2 90 A1.
            out += '\xe2';
            out += '\x90';
            out += static_cast<char>(ch == 0x7f ? 0xa1 : 0x80 + ch);
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

std::string log_path(const std::string& start_dir) { return join_path(start_dir, "mirelo_win_tandrup.log"); }

std::string rotated_log_path(const std::string& start_dir) { return log_path(start_dir) + ".1"; }

std::string log_line(int64_t unix_seconds, const std::string& subject, const std::string& reason) {
    std::string line = utc_stamp(unix_seconds);
    line += '\t';
    line += one_line_text(subject);
    line += '\t';
    line += one_line_text(reason);
    line += '\n';
    return line;
}

int log_append(const std::string& start_dir, const std::string& subject, const std::string& reason) {
    std::string line = log_line(static_cast<int64_t>(std::time(nullptr)), subject, reason);
    std::string path = log_path(start_dir);
    std::unique_lock<std::timed_mutex> lock(log_lock(), std::chrono::milliseconds(log_wait_ms));
    if (!lock.owns_lock()) return -1;
    const PathFacts log = path_facts(path);
    if (log.kind == path_file && log.size > static_cast<uint64_t>(log_rotate_bytes))
        replace_file(path, rotated_log_path(start_dir));
    // Never inherited, so an up-scaler started meanwhile by the worker does not hold the log open.
    bool not_a_file = false;
    std::FILE* f = open_regular_file_to_append(path, &not_a_file);
    if (f == nullptr) {
        int seen = refusal_none;
        if (not_a_file) refusal.compare_exchange_strong(seen, refusal_seen);
        return -1;
    }
    bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    if (std::fclose(f) != 0) written = false;
    return written ? 0 : -1;
}

bool log_refusal_to_tell() {
    int seen = refusal_seen;
    return refusal.compare_exchange_strong(seen, refusal_told);
}

void log_forget_told_refusal() { refusal = refusal_none; }
