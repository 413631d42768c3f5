// What the progress area shows, worked out from the conversion queue's status and the clock.
#include "app/progress_status.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// While running the latest failure is news; the summary names the first, which the others often follow from.
void take_failure(const QueueStatus& status, bool first, ProgressView* view) {
    view->has_failure = status.has_failure;
    if (!status.has_failure) return;
    view->failure_name = file_name_of(first ? status.first_failure_input : status.failure_input);
    view->failure_cause = first ? status.first_failure_cause : status.failure_cause;
    view->failure_reason = first ? status.first_failure_reason : status.failure_reason;
    view->log_file = status.log_file;
}

bool starts_with(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

// The up-scaler says "processor, NAME, N threads" (NAME left out when the system does not tell it) or a GPU's name.
// The area shows what does the work; why a GPU was left unused (after "; ") is for the log.
void take_device(const std::string& line, ProgressView* view) {
    std::string device = line.substr(0, line.find("; "));
    view->device = device;
    view->device_threads = 0;
    const std::string processor = "processor, ";
    if (!starts_with(device, processor)) return;
    size_t last = device.rfind(", ");
    std::string count = device.substr(last + 2);
    int threads = std::atoi(count.c_str());
    if (threads <= 0 || count.find(" thread") == std::string::npos) return;
    view->device_threads = threads;
    view->device =
        last < processor.size() ? "" : short_processor_name(device.substr(processor.size(), last - processor.size()));
}

void take_place(const QueueStatus& status, ProgressView* view) {
    if (status.beside_inputs > 0 && status.in_output_folder > 0) {
        view->place = place_both;
        view->place_folder = status.output_folder;
    } else if (status.in_output_folder > 0) {
        view->place = place_output_folder;
        view->place_folder = status.output_folder;
    } else if (status.beside_inputs > 0) {
        view->place = status.beside_one_folder ? place_beside_one : place_beside_many;
        view->place_folder = status.beside_one_folder ? status.beside_folder : "";
    }
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

void remove_all(std::string* text, const std::string& piece) {
    for (size_t at = text->find(piece); at != std::string::npos; at = text->find(piece, at))
        text->erase(at, piece.size());
}

// "64-Core", "8-Core", "Quad-Core", "Six-Core": how many cores, not which processor.
bool is_core_count(const std::string& word) {
    const std::string core = "-Core";
    return word.size() > core.size() && word.compare(word.size() - core.size(), core.size(), core) == 0;
}

}  // namespace

std::string short_processor_name(const std::string& name) {
    std::string text = name.substr(0, name.find('@'));  // "@ 2.40GHz": the clock
    for (const char* mark : {"(R)", "(r)", "(TM)", "(tm)", "\u00AE", "\u2122"}) remove_all(&text, mark);
    std::vector<std::string> kept;
    for (const std::string& word : words_of(text)) {
        if (word == "CPU" || word == "Processor" || is_core_count(word)) continue;
        kept.push_back(word);
    }
    // "AMD Ryzen 7 5800H with Radeon Graphics": what follows "with" is another part of the chip.
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i] == "with") kept.resize(i);
    std::string shown;
    for (const std::string& word : kept) shown += (shown.empty() ? "" : " ") + word;
    return shown.empty() ? name : shown;
}

int64_t batch_time_left_ms(const QueueStatus& s, int64_t now_ms) {
    if (s.sized_converted <= 0 || s.converted_ms <= 0 || s.converted_pixels <= 0) return -1;
    const double per_pixel_ms = double(s.converted_ms) / double(s.converted_pixels);
    const double average_pixels = double(s.converted_pixels) / s.sized_converted;
    double left_ms = (double(s.waiting_pixels) + s.waiting_unsized * average_pixels) * per_pixel_ms;
    if (s.running) {
        double current_ms = (s.current_pixels >= 0 ? double(s.current_pixels) : average_pixels) * per_pixel_ms;
        double rest = current_ms - double(now_ms - s.started_ms);
        left_ms += rest > 0 ? rest : 0;
    }
    return int64_t(left_ms + 0.5);
}

ProgressView progress_view_of(const QueueStatus& status, int64_t now_ms, const ProgressView& previous) {
    ProgressView view;
    view.notice = previous.notice;
    if (status.running) {
        view.mode = progress_running;
        view.file_name = file_name_of(status.current_input);
        view.number = status.current_number;
        view.total = status.batch_total;
        view.elapsed_ms = now_ms - status.started_ms;
        view.time_left_ms = batch_time_left_ms(status, now_ms);
        view.bar_known = status.progress_known && status.progress_total > 0;
        view.done = status.progress_done;
        view.bar_total = status.progress_total;
        view.clock_ms = now_ms;
        take_device(status.device, &view);
        take_failure(status, false, &view);
        return view;
    }
    if (status.busy) {
        // Between two jobs: the last one's line stays, the count follows the queue.
        view = previous.mode == progress_running ? previous : ProgressView{};
        view.mode = progress_running;
        view.total = status.batch_total;
        view.time_left_ms = batch_time_left_ms(status, now_ms);
        view.clock_ms = now_ms;
        view.notice = previous.notice;
        take_failure(status, false, &view);
        return view;
    }
    if (status.batch_finished) {
        view.mode = progress_summary;
        view.converted = status.converted;
        view.skipped = status.skipped;
        view.failed = status.failed;
        view.cancelled = status.batch_cancelled;
        view.nothing_found = status.nothing_found;
        if (status.nothing_found) view.file_name = file_name_of(status.nothing_found_folder);
        take_place(status, &view);
        take_failure(status, true, &view);
    }
    return view;
}
