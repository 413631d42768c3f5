// Tests of present's bookkeeping that both kits share, on made-up commands and made-up kit steps: which frames are
// drawn, which are shown, what becomes the shown frame and what the pacing is told.
#include "platform/kit_draw_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct FakeOp {
    KitDrawKind kind = kit_draw_clear;
    int x = 0;
    bool operator==(const FakeOp& o) const { return kind == o.kind && x == o.x; }
};

int draws = 0;
int shows = 0;
size_t ops_when_shown = 0;
KitDrawList<FakeOp>* presented = nullptr;

void count_draw() { draws++; }
void count_show() {
    shows++;
    ops_when_shown = presented->shown_ops.size();
}
bool no_events(int) { return false; }

const std::vector<FakeOp> clear_and_picture = {{kit_draw_clear, 0}, {kit_draw_picture, 5}};

TEST(DrawList, PresentDrawsAndShowsOnlyWhatTheWindowHasNotShown) {
    struct Case {
        const char* fault;
        std::vector<FakeOp> ops;
        size_t applied;
        std::vector<FakeOp> shown_ops;
        bool drawn;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"an empty frame blanks the window or counts as a change", {}, 0, clear_and_picture, false, false},
        {"a frame that repeats the shown one is drawn and shown again", clear_and_picture, 0, clear_and_picture, false,
         false},
        {"a repeated frame part drawn for a test leaves the back buffer half drawn", clear_and_picture, 1,
         clear_and_picture, true, false},
        {"a frame drawn over the last one without a clear is taken for a repeat",
         {{kit_draw_picture, 5}},
         0,
         {{kit_draw_picture, 5}},
         true,
         true},
        {"a changed frame is not shown",
         {{kit_draw_clear, 0}, {kit_draw_picture, 6}},
         0,
         clear_and_picture,
         true,
         true},
        {"the first frame is not shown", clear_and_picture, 0, {}, true, true},
    };
    const bool pacing = kit_config.pacing;
    kit_config.pacing = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        KitDrawList<FakeOp> list;
        list.ops = c.ops;
        list.applied = c.applied;
        list.shown_ops = c.shown_ops;
        presented = &list;
        draws = shows = 0;
        ops_when_shown = 0;
        kit_pacing.unchanged_frames = 3;
        kit_present_frame(list, count_draw, count_show, no_events);
        EXPECT_EQ(draws, c.drawn ? 1 : 0);
        EXPECT_EQ(shows, c.shown ? 1 : 0);
        // The window's frame is the one just shown, in place before the kit shows it; else the one it had.
        EXPECT_EQ(list.shown_ops, c.shown ? c.ops : c.shown_ops);
        if (c.shown) {
            EXPECT_EQ(ops_when_shown, c.ops.size());
        }
        // The next frame starts empty, nothing of it drawn.
        EXPECT_TRUE(list.ops.empty());
        EXPECT_EQ(list.applied, 0u);
        // The pacing slows down only while the picture stands still.
        EXPECT_EQ(kit_pacing.unchanged_frames, c.shown ? 0 : 4);
    }
    kit_config.pacing = pacing;
    kit_pacing = KitPacing{};
    presented = nullptr;
}

}  // namespace
