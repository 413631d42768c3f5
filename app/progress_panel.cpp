// The progress area drawn over the picture while conversions run: the file, "n of N", the time and the batch's time
// left, a bar, the last failure, and the summary when the batch ends.
#include "app/progress_panel.h"

#include <cstdio>
#include <functional>
#include <vector>

#include "app/status.h"
#include "app/texts.h"
#include "common/files.h"
#include "platform/kit.h"

int progress_font = -1;

namespace {

// The area is a dark band over the upper half of the picture, above the five status lines (y 160 on);
// covering the picture's own words whole reads better than a box that cuts through them.
constexpr int area_bottom = 156;
constexpr int text_left = 18, text_right = 494;
constexpr int line_height = 22;
constexpr int bar_top = 72, bar_height = 14, bar_right = 446;
// The moving bar: a quarter of the track, crossing it in 2.4 s, in steps of 0.15 s so that frames between
// steps repeat and cost nothing.
constexpr int64_t sweep_ms = 2400, sweep_step_ms = 150;

const char* const ellipsis = "\u2026";

uint32_t white() { return rgb_color(255, 255, 255); }
uint32_t soft_white() { return rgb_color(196, 204, 218); }
uint32_t failure_red() { return rgb_color(255, 128, 118); }
uint32_t bar_blue() { return rgb_color(96, 176, 255); }

std::string format_text(const char* format, int a, int b, int c = 0) {
    char line[160];
    std::snprintf(line, sizeof line, format, a, b, c);
    return line;
}

// format's one "%s" filled with text, and an int for a "%d" after it.
std::string format_with(const char* format, const std::string& text, int number = 0) {
    char line[512];
    std::snprintf(line, sizeof line, format, text.c_str(), number);
    return line;
}

const Text& cause_text(FailureCause cause) {
    switch (cause) {
        case cause_damaged: return txt_cause_damaged;
        case cause_not_picture: return txt_cause_not_picture;
        case cause_cannot_write: return txt_cause_cannot_write;
        case cause_too_large: return txt_cause_too_large;
        case cause_out_of_memory: return txt_cause_out_of_memory;
        case cause_device: return txt_cause_device;
        case cause_model: return txt_cause_model;
        case cause_usage: return txt_cause_usage;
        case cause_crashed: return txt_cause_crashed;
        case cause_stopped: return txt_cause_stopped;
        case cause_not_started: return txt_cause_not_started;
        case cause_no_output: return txt_cause_no_output;
        case cause_not_a_file: return txt_cause_not_a_file;
        case cause_empty_file: return txt_cause_empty_file;
        case cause_unreadable: return txt_cause_unreadable;
        case cause_none:
        case cause_other: break;
    }
    return txt_cause_other;
}

// Byte offsets where the characters of a UTF-8 text start; a stray byte counts as one character.
std::vector<size_t> character_starts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i++) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 || starts.empty()) starts.push_back(i);
    }
    return starts;
}

// The width of a line of the area's font. The same dozen texts are measured every frame, and each measure asks the
// font's metrics anew, so the last answers are kept.
int width_of(const std::string& text) {
    struct Width {
        std::string text;
        int font = -1;
        int width = 0;
    };
    constexpr int kept = 16;
    static Width recent[kept];
    static int next = 0;
    for (const Width& w : recent)
        if (w.font == progress_font && w.text == text) return w.width;
    int width = text_width(progress_font, text.c_str());
    recent[next] = {text, progress_font, width};
    next = (next + 1) % kept;
    return width;
}

void draw_backing(int bottom = area_bottom) {
    draw_box(0, 0, 512, bottom, rgb_color(10, 14, 24), 232, 1);
    draw_box(0, bottom - 1, 512, bottom, rgb_color(120, 140, 175), 170, 1);
}

void draw_right_aligned(int y, uint32_t colour, const std::string& text) {
    int width = width_of(text);
    draw_text(text_right - width, y, colour, progress_font, text.c_str());
}

void draw_bar(const ProgressView& view) {
    const int left = text_left, right = bar_right, width = right - left;
    const int top = bar_top, bottom = bar_top + bar_height;
    draw_box(left, top, right, bottom, rgb_color(255, 255, 255), 36, 1);
    if (view.bar_known && view.bar_total > 0) {
        int64_t done = view.done < 0 ? 0 : view.done > view.bar_total ? view.bar_total : view.done;
        // In two steps, so that totals near 2^63 do not overflow.
        int filled = int(double(done) / double(view.bar_total) * width);
        draw_box(left, top, left + filled, bottom, bar_blue(), 255, 1);
        char percent[8];
        std::snprintf(percent, sizeof percent, "%d%%", int(double(done) / double(view.bar_total) * 100));
        draw_right_aligned(top - 4, white(), percent);
    } else {
        int64_t step = view.clock_ms / sweep_step_ms * sweep_step_ms;
        int piece = width / 4;
        int travel = width + piece;
        int start = left - piece + int(int64_t(travel) * (step % sweep_ms) / sweep_ms);
        int from = start < left ? left : start, to = start + piece > right ? right : start + piece;
        draw_box(from, top, to, bottom, bar_blue(), 255, 1);
    }
    draw_box(left, top, right, bottom, rgb_color(200, 210, 230), 150, 0);
}

// "Failed  name  reason" on one line, each cut to fit, the reason whole before the name; the log's path under it,
// its end kept.
void draw_failure(int y, const ProgressView& view, int language, const Text& heading_text) {
    std::string heading = text_in(heading_text, language);
    draw_text(text_left, y, failure_red(), progress_font, heading.c_str());
    int x = text_left + width_of(heading) + 10;
    const int gap = 12;
    std::string reason = text_in(cause_text(view.failure_cause), language);
    int name_room = text_right - x - gap - width_of(reason);
    // Past this the reason is cut too: a name of no more than a few letters helps no one.
    constexpr int least_name = 120;
    if (name_room < least_name) {
        name_room = least_name;
        reason = elide_middle(reason, progress_font, text_right - x - gap - least_name);
    }
    std::string name = elide_middle(view.failure_name, progress_font, name_room);
    draw_text(x, y, white(), progress_font, name.c_str());
    int reason_x = x + width_of(name) + gap;
    draw_text(reason_x, y, soft_white(), progress_font, reason.c_str());
    if (view.log_file.empty()) return;
    std::string log = text_in(txt_progress_log, language);
    draw_text(x, y + line_height, soft_white(), progress_font, log.c_str());
    int path_x = x + width_of(log);
    std::string path = elide_front(view.log_file, progress_font, text_right - path_x);
    draw_text(path_x, y + line_height, white(), progress_font, path.c_str());
}

// The device as the window's language says it; a processor's name is cut from the front so its model stays.
std::string device_text(const ProgressView& view, int language, int max_width) {
    if (view.device_threads <= 0)
        return elide_middle(text_in(txt_progress_device, language) + view.device, progress_font, max_width);
    const Text& format = view.device_threads == 1 ? txt_progress_on_processor_one : txt_progress_on_processor;
    std::string name = view.device.empty() ? text_in(txt_progress_processor, language) : view.device;
    std::string whole = format_with(text_in(format, language), name, view.device_threads);
    int over = width_of(whole) - max_width;
    if (over <= 0) return whole;
    name = elide_front(name, progress_font, width_of(name) - over);
    return format_with(text_in(format, language), name, view.device_threads);
}

void draw_running(const ProgressView& view, int language) {
    draw_backing();
    int y = 12;
    std::string heading = text_in(txt_progress_converting, language);
    draw_text(text_left, y, soft_white(), progress_font, heading.c_str());
    int x = text_left + width_of(heading) + 12;
    std::string place = format_text(text_in(txt_progress_of, language), view.number, view.total);
    draw_text(x, y, white(), progress_font, place.c_str());
    std::string elapsed = format_elapsed(view.elapsed_ms);
    draw_right_aligned(y, soft_white(), elapsed);
    if (view.time_left_ms >= 0) {
        // Rounded up to the second, so that the last moments do not read "0:00 left".
        std::string left =
            format_with(text_in(txt_progress_time_left, language), format_elapsed(view.time_left_ms + 999));
        int left_x = text_right - width_of(elapsed) - 24 - width_of(left);
        draw_text(left_x, y, white(), progress_font, left.c_str());
    }
    y += line_height + 6;
    int name_right = text_right;
    if (!view.device.empty() || view.device_threads > 0) {
        // The device at the line's end, in at most half of it; the name takes the rest.
        std::string device = device_text(view, language, (text_right - text_left) / 2);
        draw_right_aligned(y, soft_white(), device);
        name_right = text_right - width_of(device) - 14;
    }
    std::string name = elide_middle(view.file_name, progress_font, name_right - text_left);
    draw_text(text_left, y, white(), progress_font, name.c_str());
    draw_bar(view);
    if (view.has_failure) draw_failure(bar_top + bar_height + 14, view, language, txt_progress_failed);
}

// A drop that gave nothing to convert: what was dropped, and why nothing came of it.
void draw_nothing_found(const ProgressView& view, int language) {
    draw_backing(12 + 3 * line_height + 8);
    int y = 12;
    std::string heading = text_in(txt_drop_nothing_to_convert, language);
    draw_text(text_left, y, soft_white(), progress_font, heading.c_str());
    int x = text_left + width_of(heading) + 12;
    std::string name = elide_middle(view.file_name, progress_font, text_right - x);
    draw_text(x, y, white(), progress_font, name.c_str());
    y += line_height + 4;
    for (const Text* line : {&txt_drop_nothing_why_1, &txt_drop_nothing_why_2}) {
        std::string shown = elide_middle(text_in(*line, language), progress_font, text_right - text_left);
        draw_text(text_left, y, white(), progress_font, shown.c_str());
        y += line_height;
    }
}

// Where the results went: the kind of place, then its folder with the end of the path kept.
void draw_place(int y, const ProgressView& view, int language) {
    const Text* lead = nullptr;
    switch (view.place) {
        case place_beside_one: lead = &txt_place_beside_one; break;
        case place_beside_many: lead = &txt_place_beside_many; break;
        case place_output_folder: lead = &txt_place_output; break;
        case place_both: lead = &txt_place_both; break;
        case place_none: return;
    }
    std::string words = elide_middle(text_in(*lead, language), progress_font, text_right - text_left);
    draw_text(text_left, y, soft_white(), progress_font, words.c_str());
    if (view.place_folder.empty()) return;
    int x = text_left + width_of(words);
    std::string folder = elide_front(view.place_folder, progress_font, text_right - x);
    draw_text(x, y, white(), progress_font, folder.c_str());
}

void draw_summary(const ProgressView& view, int language) {
    if (view.nothing_found) {
        draw_nothing_found(view, language);
        return;
    }
    draw_backing();
    int y = 12;
    const Text& heading = view.cancelled ? txt_progress_cancelled : txt_progress_done;
    draw_text(text_left, y, soft_white(), progress_font, text_in(heading, language));
    y += line_height;
    std::string figures =
        view.skipped > 0
            ? format_text(text_in(txt_progress_summary_skipped, language), view.converted, view.skipped, view.failed)
            : format_text(text_in(txt_progress_summary, language), view.converted, view.failed);
    draw_text(text_left - 2, y, white(), status_font, figures.c_str());
    y += 36;
    draw_place(y, view, language);
    if (view.has_failure)
        draw_failure(y + line_height + 4, view, language,
                     view.failed > 1 ? txt_progress_first_failed : txt_progress_failed);
}

void draw_notice(const std::string& notice) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = notice.find('\n'); at != std::string::npos; at = notice.find('\n', from)) {
        lines.push_back(notice.substr(from, at - from));
        from = at + 1;
    }
    lines.push_back(notice.substr(from));
    // Only as deep as its lines: the picture's title stays in view under a short notice.
    draw_backing(12 + int(lines.size()) * line_height + 8);
    int y = 12;
    for (const std::string& line : lines) {
        std::string shown = elide_middle(line, progress_font, text_right - text_left);
        draw_text(text_left, y, white(), progress_font, shown.c_str());
        y += line_height;
    }
}

}  // namespace

static std::string elide_middle_uncached(const std::string& text, int font, int max_width);
static std::string elide_front_uncached(const std::string& text, int font, int max_width);

void draw_progress(const ProgressView& view, int language) {
    int eng = language == 0 ? 0 : 1;
    switch (view.mode) {
        case progress_running: draw_running(view, eng); break;
        case progress_summary: draw_summary(view, eng); break;
        case progress_idle:
            if (!view.notice.empty()) draw_notice(view.notice);
            break;
    }
}

// The same few texts are cut every frame, so the last answers are kept: a summary cuts up to five.
namespace {

struct Cut {
    std::string text;
    int font, max_width;
    bool front;
    std::string shown;
};

std::string cut_remembered(const std::string& text, int font, int max_width, bool front) {
    constexpr int kept = 8;
    static Cut recent[kept];
    static int next = 0;
    for (const Cut& c : recent) {
        if (c.font == font && c.max_width == max_width && c.front == front && c.text == text) return c.shown;
    }
    std::string shown =
        front ? elide_front_uncached(text, font, max_width) : elide_middle_uncached(text, font, max_width);
    recent[next] = {text, font, max_width, front, shown};
    next = (next + 1) % kept;
    return shown;
}

}  // namespace

// The longest cut that fits: as many characters from the front as from the back, one more in front when odd.
std::string elide_middle(const std::string& text, int font, int max_width) {
    return cut_remembered(text, font, max_width, false);
}

std::string elide_front(const std::string& text, int font, int max_width) {
    return cut_remembered(text, font, max_width, true);
}

// The cut that keeps the most characters of a text too wide for max_width and still fits, keeping fewer than
// all of them (a cut of `most` would be the whole text); "" when even the bare ellipsis, cut(0), is too wide.
static std::string widest_fitting_cut(const std::function<std::string(size_t)>& cut, size_t most, int font,
                                      int max_width) {
    if (text_width(font, cut(0).c_str()) > max_width) return "";
    size_t low = 0, high = most - 1;  // the widest keep known to fit, and the widest one still to try
    while (low < high) {
        size_t middle = (low + high + 1) / 2;
        if (text_width(font, cut(middle).c_str()) <= max_width)
            low = middle;
        else
            high = middle - 1;
    }
    return cut(low);
}

// The longest end that fits after the ellipsis.
static std::string elide_front_uncached(const std::string& text, int font, int max_width) {
    if (text_width(font, text.c_str()) <= max_width) return text;
    std::vector<size_t> starts = character_starts(text);
    auto cut = [&](size_t keep) { return ellipsis + (keep == 0 ? "" : text.substr(starts[starts.size() - keep])); };
    return widest_fitting_cut(cut, starts.size(), font, max_width);
}

static std::string elide_middle_uncached(const std::string& text, int font, int max_width) {
    if (text_width(font, text.c_str()) <= max_width) return text;
    std::vector<size_t> starts = character_starts(text);
    auto cut = [&](size_t keep) {
        size_t front = (keep + 1) / 2, back = keep / 2;
        std::string head = text.substr(0, front < starts.size() ? starts[front] : text.size());
        std::string tail = back == 0 ? "" : text.substr(starts[starts.size() - back]);
        return head + ellipsis + tail;
    };
    return widest_fitting_cut(cut, starts.size(), font, max_width);
}

std::string format_elapsed(int64_t milliseconds) {
    int64_t seconds = milliseconds < 0 ? 0 : milliseconds / 1000;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return text;
}

std::string file_name_of(const std::string& path) {
    size_t slash = path.find_last_of(path_separators);  // '\\' too on Windows
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
