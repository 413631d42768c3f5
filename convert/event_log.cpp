// The log of failures and notes: one line per event whatever the names hold, rotated once past 1 MiB.
#include "convert/event_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "convert/conversion_plan.h"
#include "platform/files.h"

namespace {

// The worker and the window both write; one line must never be split by another.
std::mutex log_mutex;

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
    std::lock_guard<std::mutex> lock(log_mutex);
    const PathFacts log = path_facts(path);
    if (log.kind == path_file && log.size > static_cast<uint64_t>(log_rotate_bytes))
        replace_file(path, rotated_log_path(start_dir));
    // Never inherited, so an up-scaler started meanwhile by the worker does not hold the log open.
    std::FILE* f = open_file(path, "ab");
    if (f == nullptr) return -1;
    bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    if (std::fclose(f) != 0) written = false;
    return written ? 0 : -1;
}
