// The kits' queue of dropped files: one entry per drop, oldest first, each drop's paths in the order the system
// listed them. The kit.h calls dropped_count, dropped_path, dropped_batch and drop_clear read it.
#pragma once

#include <string>
#include <vector>

// A drop's paths join the queue as one batch; an empty drop is none. No limit: every path waits until taken.
void kit_queue_drop(std::vector<std::string> paths);
