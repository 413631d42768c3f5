// The kits' frame pacing: 60 frames a second, 10 once the picture stands still, back to 60 at the first event.
#include "platform/kit_pacing.h"
#include "platform/kit.h"

#include <thread>

using std::chrono::steady_clock;

KitPacing kit_pacing;

constexpr std::chrono::nanoseconds frame_period(16666667);

// After a long stall (a dialog, a conversion) the count of ticks starts afresh.
steady_clock::time_point kit_pacing_begin(KitPacing& pacing, steady_clock::time_point now) {
    auto frame_start = pacing.next_tick;
    if (pacing.next_tick == steady_clock::time_point{} || now - pacing.next_tick > 4 * frame_period) {
        pacing.next_tick = now;
        frame_start = now;
    }
    pacing.next_tick += frame_period;
    return frame_start;
}

// The tenth matters while a conversion runs: its progress changes the picture a few times a second, and each
// change would otherwise keep the loop at full speed for half a second.
bool kit_pacing_idle(const KitPacing& pacing) { return pacing.unchanged_frames >= kit_idle_after_frames; }

int kit_pacing_idle_wait_ms(const KitPacing& pacing, steady_clock::time_point frame_start,
                            steady_clock::time_point now) {
    if (pacing.idle_wait_ms < 0) return kit_until_event;
    auto deadline = frame_start + std::chrono::milliseconds(pacing.idle_wait_ms);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    return left.count() > 0 ? int(left.count()) : 0;
}

// An idle program that waits for nothing but the user costs nothing: the loop sleeps until an event comes.
int set_idle_wait(int milliseconds) {
    if (milliseconds < kit_until_event) return -1;
    kit_pacing.idle_wait_ms = milliseconds;
    return 0;
}

void kit_pacing_after_wait(KitPacing& pacing, bool woken, steady_clock::time_point now) {
    if (woken) pacing.unchanged_frames = 0;
    if (now > pacing.next_tick) pacing.next_tick = now;
}

void kit_pacing_note_present(KitPacing& pacing, bool unchanged) {
    pacing.unchanged_frames = unchanged ? pacing.unchanged_frames + 1 : 0;
}

void kit_pace_frame(KitPacing& pacing, bool (*wait_for_events)(int milliseconds)) {
    auto now = steady_clock::now();
    auto frame_start = kit_pacing_begin(pacing, now);
    if (pacing.next_tick > now) std::this_thread::sleep_until(pacing.next_tick);
    if (!kit_pacing_idle(pacing)) return;
    int left = kit_pacing_idle_wait_ms(pacing, frame_start, steady_clock::now());
    bool woken = left != 0 && wait_for_events(left);
    kit_pacing_after_wait(pacing, woken, steady_clock::now());
}
