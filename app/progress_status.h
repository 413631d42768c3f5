// What the progress area shows, worked out from the conversion queue's status and the clock.
#pragma once

#include <cstdint>
#include <string>

#include "app/progress_panel.h"
#include "convert/conversion_queue.h"

// The view for this frame. previous is last frame's view: between two jobs of a batch, while the worker
// picks up the next, the area keeps showing the last job instead of flickering to nothing. The summary of a batch
// that ended shows until the queue is told the user moved on (queue_dismiss_summary).
ProgressView progress_view_of(const QueueStatus& status, int64_t now_ms, const ProgressView& previous);

// The batch's time left at now_ms, from the pixels converted so far and the time they took: the running job's
// rest and every waiting job's (one whose size is not known counted as the average done). -1 until a job whose
// size was known has converted.
int64_t batch_time_left_ms(const QueueStatus& status, int64_t now_ms);

// A processor's name without what does not tell it from another: "(R)", "(TM)", "CPU", the clock after "@", "n-Core
// Processor" and the like. "Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz" -> "Intel Core i7-8550U".
std::string short_processor_name(const std::string& name);
