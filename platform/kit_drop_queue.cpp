// The kits' queue of dropped files: whole drops oldest first for dropped_batch, single paths newest first for
// dropped_path, and the count of paths still waiting.
#include "platform/kit.h"
#include "platform/kit_drop_queue.h"

#include <algorithm>
#include <climits>
#include <deque>

static std::deque<std::vector<std::string>> drops;
static size_t waiting_paths = 0;

void kit_queue_drop(std::vector<std::string> paths) {
    if (paths.empty()) return;
    waiting_paths += paths.size();
    drops.push_back(std::move(paths));
}

int dropped_count() { return int(std::min<size_t>(waiting_paths, size_t(INT_MAX))); }

int dropped_path(std::string& path) {
    path.clear();
    if (drops.empty()) return -1;
    std::vector<std::string>& newest = drops.back();
    path = std::move(newest.back());
    newest.pop_back();
    waiting_paths--;
    if (newest.empty()) drops.pop_back();
    return 0;
}

int dropped_batch(std::vector<std::string>& paths) {
    paths.clear();
    if (drops.empty()) return -1;
    paths = std::move(drops.front());
    drops.pop_front();
    waiting_paths -= paths.size();
    return 0;
}

int drop_clear() {
    drops.clear();
    waiting_paths = 0;
    return 0;
}
