// Tests of the kits' frame pacing on a made-up clock: the ticks, the start afresh after a stall, when a frame
// counts as idle, how long an idle frame may wait and what an event does to the wait.
#include "platform/kit_pacing.h"
#include "platform/kit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::steady_clock;

// Must not be the clock's zero point, which KitPacing reads as no tick set yet. An hour on keeps
// every time in these tables clear of it.
const steady_clock::time_point t0 = steady_clock::time_point{} + std::chrono::hours(1);
// Has to equal frame_period in kit_pacing.cpp, which is not visible here. The stall rows are exact
// to the nanosecond.
constexpr nanoseconds period(16666667);

TEST(Pacing, TicksComeEvery60thOfASecondAndStartAfreshAfterAStall) {
    struct Case {
        const char* fault;
        // An empty value stands for no tick yet, as before the first frame.
        steady_clock::time_point next_tick;  // before
        steady_clock::time_point now;
        steady_clock::time_point frame_start;
        steady_clock::time_point next_after;
    };
    const std::vector<Case> cases = {
        {"the first frame does not start now", {}, t0, t0, t0 + period},
        {"an early frame does not wait for its tick", t0 + period, t0 + milliseconds(5), t0 + period, t0 + 2 * period},
        {"a late frame lost its tick (the rate would drift)", t0 + period, t0 + period + milliseconds(10), t0 + period,
         t0 + 2 * period},
        {"four periods late is not a stall yet", t0, t0 + 4 * period, t0, t0 + period},
        {"after a stall the frames race to catch up", t0, t0 + 4 * period + nanoseconds(1),
         t0 + 4 * period + nanoseconds(1), t0 + 5 * period + nanoseconds(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // A new state for each row, so the rows do not depend on their order. A stall is strictly
        // more than four periods: at exactly four the old tick still counts, and one nanosecond
        // later the count starts again from now.
        KitPacing pacing;
        pacing.next_tick = c.next_tick;
        EXPECT_EQ(kit_pacing_begin(pacing, c.now), c.frame_start);
        EXPECT_EQ(pacing.next_tick, c.next_after);
    }
}

TEST(Pacing, TheLoopIdlesAfterSixUnchangedFramesUntilSomethingChanges) {
    struct Step {
        const char* fault;
        bool unchanged;  // this present showed nothing new
        bool idle;
    };
    const std::vector<Step> steps = {
        {"a changed frame counts as idle", false, false},
        {"one still frame is idle", true, false},
        {"two still frames are idle", true, false},
        {"three still frames are idle", true, false},
        {"four still frames are idle", true, false},
        {"five still frames are idle", true, false},
        {"a tenth of a second still is not idle", true, true},
        {"idle ends", true, true},
        {"a changed frame left the loop idle", false, false},
    };
    // One state runs through all the steps, because the count of still frames is what is tested.
    // The first still frame makes it 1, the sixth makes it 6 and the loop idle, and a changed
    // frame sets it back to 0.
    KitPacing pacing;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.fault);
        kit_pacing_note_present(pacing, s.unchanged);
        EXPECT_EQ(kit_pacing_idle(pacing), s.idle);
    }
}

TEST(Pacing, AnIdleFrameWaitsUpToATenthFromItsStartAndAnEventEndsTheIdleRun) {
    struct Case {
        const char* fault;
        steady_clock::time_point now;  // after the tick's sleep
        int wait_ms;
    };
    const std::vector<Case> cases = {
        {"the wait does not end a tenth after the frame's start", t0 + period, 83},
        {"a wait with no time left", t0 + milliseconds(100), 0},
        {"a late frame waits on", t0 + milliseconds(150), 0},
    };
    // Starts with the default wait of 100 ms. One period into the frame 83.33 ms are left, cut to
    // 83 whole milliseconds. At 150 ms the remainder is negative and must come out as 0.
    KitPacing pacing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(kit_pacing_idle_wait_ms(pacing, t0, c.now), c.wait_ms);
    }
    pacing.idle_wait_ms = 40;
    EXPECT_EQ(kit_pacing_idle_wait_ms(pacing, t0, t0 + milliseconds(10)), 30) << "the program's wait not kept";
    // With no deadline the clock is not consulted, so even a frame 150 ms late gets the same
    // answer.
    pacing.idle_wait_ms = kit_until_event;
    EXPECT_EQ(kit_pacing_idle_wait_ms(pacing, t0, t0 + milliseconds(150)), kit_until_event)
        << "an idle program with nothing in progress still wakes by the clock";

    // 9 is past the six still frames that make the loop idle, so a lost or restarted count would
    // show.
    pacing.unchanged_frames = 9;
    pacing.next_tick = t0 + period;
    kit_pacing_after_wait(pacing, false, t0 + milliseconds(100));
    EXPECT_EQ(pacing.unchanged_frames, 9) << "a wait that timed out ended the idle run";
    EXPECT_EQ(pacing.next_tick, t0 + milliseconds(100)) << "the next tick left in the past: frames would race";
    // The wake at 50 ms comes before the next tick, now at 100 ms. The tick only ever moves
    // forward here, so it stays, while the event clears the count of still frames.
    kit_pacing_after_wait(pacing, true, t0 + milliseconds(50));
    EXPECT_EQ(pacing.unchanged_frames, 0) << "an event did not bring back full speed";
    EXPECT_EQ(pacing.next_tick, t0 + milliseconds(100)) << "an early wake moved the tick back";
}

}  // namespace
