// Tests of dropped files that both kits run, with drops made as their system makes them: newest first, drops one
// at a time oldest first, no cap, drops switched off, and the shared queue's order on its own.
#include "platform/kit_drop_queue.h"
#include "platform/kit_test_fixture.h"

namespace {

using DropTest = KitTest;

std::vector<std::string> take_all() {
    std::vector<std::string> taken;
    std::string path = "stale";
    while (dropped_path(path) == 0) taken.push_back(path);
    EXPECT_EQ(path, "") << "an empty list leaves the old path in the buffer";
    return taken;
}

TEST_F(DropTest, NewestFirst) {
    drop_accept(1);
    kit_test_drop({test_place("a.png"), test_place("b c.jpg")});
    kit_test_drop({test_place("\u65E5\u672C.png")});
    EXPECT_EQ(dropped_count(), 3);
    EXPECT_EQ(take_all(),
              (std::vector<std::string>{test_place("\u65E5\u672C.png"), test_place("b c.jpg"), test_place("a.png")}));
    EXPECT_EQ(dropped_count(), 0);
}

TEST_F(DropTest, NothingIsTakenWhileDropsAreOff) {
    kit_test_drop({test_place("a.png")});
    EXPECT_EQ(dropped_count(), 0) << "accepted before drop_accept(1)";
    drop_accept(1);
    drop_accept(0);
    kit_test_drop({test_place("a.png")});
    EXPECT_EQ(dropped_count(), 0) << "accepted after drop_accept(0)";
}

// A cap once dropped every path past the thousandth without a word.
TEST_F(DropTest, NoCapOnWaitingPaths) {
    drop_accept(1);
    std::vector<std::string> paths;
    for (int i = 0; i < 5000; i++) paths.push_back(test_place(std::to_string(i)));
    kit_test_drop(paths);
    EXPECT_EQ(dropped_count(), 5000);
    std::string newest;
    dropped_path(newest);
    EXPECT_EQ(newest, test_place("4999"));
    EXPECT_EQ(dropped_count(), 4999);
    EXPECT_EQ(drop_clear(), 0);
    EXPECT_EQ(dropped_count(), 0) << "drop_clear left paths";
}

// Each drop comes out whole, drops in the order they arrived, each drop's paths as the system listed them.
TEST_F(DropTest, BatchesComeOutOneDropAtATimeOldestFirst) {
    drop_accept(1);
    kit_test_drop({test_place("a.png"), test_place("b.png")});
    kit_test_drop({test_place("c.png")});
    kit_test_drop({test_place("d.png"), test_place("e.png"), test_place("f.png")});
    std::string newest;
    dropped_path(newest);
    EXPECT_EQ(newest, test_place("f.png"));
    struct Case {
        const char* fault;
        std::vector<std::string> batch;
        int left;
    };
    const std::vector<Case> cases = {
        {"first drop not first, or its order changed", {test_place("a.png"), test_place("b.png")}, 3},
        {"second drop lost or merged", {test_place("c.png")}, 2},
        {"a path taken with dropped_path came back", {test_place("d.png"), test_place("e.png")}, 0},
    };
    std::vector<std::string> batch;
    for (const Case& c : cases) {
        EXPECT_EQ(dropped_batch(batch), 0) << c.fault;
        EXPECT_EQ(batch, c.batch) << c.fault;
        EXPECT_EQ(dropped_count(), c.left) << c.fault;
    }
    EXPECT_EQ(dropped_batch(batch), -1);
    EXPECT_TRUE(batch.empty());
}

TEST(DropBeforeWindow, AcceptingBeforeKitInitHolds) {
    kit_test_set_pacing(false);
    drop_accept(1);
    ASSERT_EQ(kit_init(), 0);
    kit_test_drop({test_place("early.png")});
    EXPECT_EQ(dropped_count(), 1) << "drop_accept before the window opened was forgotten";
    kit_end();
}

// --- the queue alone, without a window: each step and what the queue then holds ---

TEST(DropQueue, PathsAndBatchesLeaveInTheirOrder) {
    drop_clear();
    struct Step {
        const char* fault;
        std::vector<std::string> drop;  // queued first, when not empty
        char take;                      // 'p' dropped_path, 'b' dropped_batch, 0 nothing
        int result;
        std::vector<std::string> taken;  // what the take gave
        int left;                        // dropped_count afterwards
    };
    const std::vector<Step> steps = {
        {"an empty drop counted", {}, 0, 0, {}, 0},
        {"an empty queue gave a path", {}, 'p', -1, {""}, 0},
        {"an empty queue gave a batch", {}, 'b', -1, {}, 0},
        {"a drop not counted", {"a", "b"}, 0, 0, {}, 2},
        {"a second drop not counted", {"c", "d", "e"}, 0, 0, {}, 5},
        {"dropped_path did not give the newest path", {}, 'p', 0, {"e"}, 4},
        {"dropped_batch did not give the oldest drop whole", {}, 'b', 0, {"a", "b"}, 2},
        {"a drop emptied by dropped_path stayed as an empty batch", {}, 'p', 0, {"d"}, 1},
        {"the last path of a drop not given", {}, 'p', 0, {"c"}, 0},
        {"a batch given from an emptied queue", {}, 'b', -1, {}, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.fault);
        if (!s.drop.empty()) kit_queue_drop(s.drop);
        kit_queue_drop({});
        std::vector<std::string> taken;
        int result = 0;
        if (s.take == 'p') {
            std::string path = "stale";
            result = dropped_path(path);
            taken = {path};
        } else if (s.take == 'b') {
            taken = {"stale"};
            result = dropped_batch(taken);
        }
        EXPECT_EQ(result, s.result);
        EXPECT_EQ(taken, s.taken);
        EXPECT_EQ(dropped_count(), s.left);
    }
}

}  // namespace
