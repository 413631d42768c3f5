// What the progress area shows, worked out from the conversion queue's status and the clock.
#include "app/progress_status.h"

#include <string>

namespace {

void take_failure(const QueueStatus& status, ProgressView* view) {
    view->has_failure = status.has_failure;
    if (!status.has_failure) return;
    view->failure_name = file_name_of(status.failure_input);
    view->failure_reason = status.failure_reason;
}

// The area shows what does the work; why a GPU was left unused (after "; ") is for the log.
std::string device_shown(const std::string& device) { return device.substr(0, device.find("; ")); }

}  // namespace

ProgressView progress_view_of(const QueueStatus& status, int64_t now_ms, const ProgressView& previous) {
    ProgressView view;
    view.notice = previous.notice;
    if (status.running) {
        view.mode = progress_running;
        view.file_name = file_name_of(status.current_input);
        view.number = status.current_number;
        view.total = status.batch_total;
        view.elapsed_ms = now_ms - status.started_ms;
        view.bar_known = status.progress_known && status.progress_total > 0;
        view.done = status.progress_done;
        view.bar_total = status.progress_total;
        view.clock_ms = now_ms;
        view.device = device_shown(status.device);
        take_failure(status, &view);
        return view;
    }
    if (status.busy) {
        // Between two jobs: the last one's line stays, the count follows the queue.
        view = previous.mode == progress_running ? previous : ProgressView{};
        view.mode = progress_running;
        view.total = status.batch_total;
        view.clock_ms = now_ms;
        view.notice = previous.notice;
        take_failure(status, &view);
        return view;
    }
    if (status.batch_finished && now_ms - status.finished_ms < summary_shown_ms) {
        view.mode = progress_summary;
        view.converted = status.converted;
        view.failed = status.failed;
        view.cancelled = status.batch_cancelled;
        view.nothing_found = status.nothing_found;
        if (status.nothing_found) view.file_name = file_name_of(status.nothing_found_folder);
        take_failure(status, &view);
    }
    return view;
}
