// Reading the child's output: progress lines and the last line of its error text; the same on every system.
#include "platform/process.h"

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
