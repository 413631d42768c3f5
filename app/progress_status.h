// What the progress area shows, worked out from the conversion queue's status and the clock.
#pragma once

#include <cstdint>

#include "app/progress_panel.h"
#include "convert/conversion_queue.h"

// How long the summary of a finished batch stays before the picture is left alone again.
constexpr int64_t summary_shown_ms = 5000;

// The view for this frame. previous is last frame's view: between two jobs of a batch, while the worker
// picks up the next, the area keeps showing the last job instead of flickering to nothing.
ProgressView progress_view_of(const QueueStatus& status, int64_t now_ms, const ProgressView& previous);
