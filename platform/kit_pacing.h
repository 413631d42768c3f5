// The kits' frame pacing: at most 60 frames a second, and after a tenth of a second in which nothing on screen
// changed, at most 10 (or none at all until an event, when the program says nothing else can change the picture),
// with any event ending the wait at once. The kit supplies only the wait for events.
#pragma once

#include "platform/kit.h"

#include <chrono>

struct KitPacing {
    std::chrono::steady_clock::time_point next_tick{};  // none: the count of ticks starts afresh
    int unchanged_frames = 0;                           // presents in a row that showed nothing new
    int idle_wait_ms = 100;                             // set_idle_wait: how long an idle frame may wait
};

extern KitPacing kit_pacing;

constexpr int kit_idle_after_frames = 6;

// The steps, apart so that a table of times can check them. begin: moves to the next tick (afresh after a stall
// of more than four periods) and returns when this frame started. The caller sleeps until next_tick.
std::chrono::steady_clock::time_point kit_pacing_begin(KitPacing& pacing, std::chrono::steady_clock::time_point now);
bool kit_pacing_idle(const KitPacing& pacing);
// How long an idle frame may still wait for events, in whole milliseconds, counted from the frame's start; 0: no
// wait; kit_until_event: no deadline.
int kit_pacing_idle_wait_ms(const KitPacing& pacing, std::chrono::steady_clock::time_point frame_start,
                            std::chrono::steady_clock::time_point now);
// After the idle wait: an event ends the idle run, and the next tick is never in the past.
void kit_pacing_after_wait(KitPacing& pacing, bool woken, std::chrono::steady_clock::time_point now);
void kit_pacing_note_present(KitPacing& pacing, bool unchanged);

// The whole wait of one present. wait_for_events waits up to the given milliseconds (kit_until_event: for as long
// as it takes) and says whether an event (input, a drop, a repaint) ended it.
void kit_pace_frame(KitPacing& pacing, bool (*wait_for_events)(int milliseconds));
