// Reading the child's output and telling what it said: progress lines, the device and failure lines, and the tail
// of its error text; the release of a child around each system's freeing of its handle; and the refusal of a start
// whose texts hold a NUL. The same on every system.
#include "platform/process.h"

#include "platform/child_output.h"

namespace {

constexpr size_t stderr_keep = 4096;
constexpr size_t longest_line = 256;  // "progress" and two 18-digit numbers fit many times over
const std::string device_prefix = "device: ";
const std::string failure_prefix = "failure: ";
constexpr size_t longest_note_line = 1024;  // a device's name and why another was not used fit many times over

// Whether a line that begins so may still be, or is, a note line of this prefix.
bool may_be(const std::string& line, const std::string& prefix) {
    size_t held = line.size();
    return held <= prefix.size() ? prefix.compare(0, held, line) == 0 : line.compare(0, prefix.size(), prefix) == 0;
}

// What follows the prefix on a whole line, without its line end.
std::string note_text(const std::string& line, const std::string& prefix) {
    std::string text = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

bool begins_note(const std::string& line) {
    return line.compare(0, device_prefix.size(), device_prefix) == 0 ||
           line.compare(0, failure_prefix.size(), failure_prefix) == 0;
}

}  // namespace

void take_child_stdout(ChildOutput* c, const char* data, size_t n, std::vector<ChildProgress>* progress) {
    for (size_t i = 0; i < n; ++i) {
        char ch = data[i];
        if (ch == '\n') {
            ChildProgress p;
            if (!c->skipping_line && progress != nullptr && parse_progress_line(c->line, &p)) progress->push_back(p);
            c->line.clear();
            c->skipping_line = false;
        } else if (!c->skipping_line) {
            c->line.push_back(ch);
            if (c->line.size() > longest_line) {
                c->line.clear();
                c->skipping_line = true;
            }
        }
    }
}

// A line that may still become a device or failure line is held back until its end; any other text goes to the tail
// at once, so that a child that dies in the middle of a line still leaves its words.
void take_child_stderr(ChildOutput* c, const char* data, size_t n) {
    c->err_bytes += n;
    for (size_t i = 0; i < n; ++i) {
        char ch = data[i];
        c->err_line.push_back(ch);
        size_t held = c->err_line.size();
        bool may_be_device = may_be(c->err_line, device_prefix);
        bool may_be_failure = may_be(c->err_line, failure_prefix);
        if (ch == '\n' && may_be_device && held > device_prefix.size()) {
            c->device = note_text(c->err_line, device_prefix);
            c->err_line.clear();
        } else if (ch == '\n' && may_be_failure && held > failure_prefix.size()) {
            c->failure_kind = note_text(c->err_line, failure_prefix);
            c->err_line.clear();
        } else if (ch == '\n' || !(may_be_device || may_be_failure) || held > longest_note_line) {
            c->err_tail += c->err_line;
            c->err_line.clear();
        }
    }
    // Trim in steps of at least 4 KiB so a chatty child costs a copy now and then, not per read.
    if (c->err_tail.size() >= 2 * stderr_keep) c->err_tail.erase(0, c->err_tail.size() - stderr_keep);
}

std::string child_output_stderr_tail(const ChildOutput& c) {
    // A line cut short that had not yet shown itself a note line is the child's words all the same.
    std::string t = begins_note(c.err_line) ? c.err_tail : c.err_tail + c.err_line;
    return t.size() <= stderr_keep ? t : t.substr(t.size() - stderr_keep);
}

std::string child_output_device(const ChildOutput& c) { return c.device; }

std::string child_output_failure_kind(const ChildOutput& c) { return c.failure_kind; }

std::string child_stderr_tail(const ChildProcess* child) {
    const ChildOutput* out = child_output_of(child);
    return out == nullptr ? "" : child_output_stderr_tail(*out);
}

std::string child_device(const ChildProcess* child) {
    const ChildOutput* out = child_output_of(child);
    return out == nullptr ? "" : child_output_device(*out);
}

std::string child_failure_kind(const ChildProcess* child) {
    const ChildOutput* out = child_output_of(child);
    return out == nullptr ? "" : child_output_failure_kind(*out);
}

void child_release(ChildProcess* child) {
    if (child == nullptr) return;
    child_terminate(child, 0);
    child_free(child);
}

bool parse_progress_line(const std::string& line, ChildProgress* progress) {
    const char* p = line.c_str();
    const char* end = p + line.size();
    if (line.compare(0, 8, "progress") != 0) return false;
    p += 8;
    int64_t values[2];
    for (int64_t& v : values) {
        if (p == end || *p != ' ') return false;
        while (p != end && *p == ' ') ++p;
        const char* digits = p;
        v = 0;
        while (p != end && *p >= '0' && *p <= '9' && p - digits < 18) v = v * 10 + (*p++ - '0');
        if (p == digits || (p != end && *p >= '0' && *p <= '9')) return false;
    }
    while (p != end && (*p == ' ' || *p == '\r')) ++p;
    if (p != end || values[1] <= 0 || values[0] > values[1]) return false;
    progress->done = values[0];
    progress->total = values[1];
    return true;
}

std::string last_text_line(const std::string& text) {
    auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    size_t end = text.size();
    while (end > 0 && blank(text[end - 1])) --end;
    if (end == 0) return "";
    size_t start = text.rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    while (start < end && blank(text[start])) ++start;
    return text.substr(start, end - start);
}

bool start_holds_nul(const std::string& exe, const std::vector<std::string>& args, const std::string& dir) {
    auto has_nul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    if (has_nul(exe) || has_nul(dir)) return true;
    for (const std::string& a : args)
        if (has_nul(a)) return true;
    return false;
}
