// Tests of the window's life cycle that both kits run: the frame hook sees every pump, a click on the picture is
// told once, and the kit opens again after kit_end while nothing works without a window.
#include "platform/kit_test_fixture.h"

#include <vector>

namespace {

using WindowTest = KitTest;

std::vector<int> hooked_frames;
void note_frame(int frame) { hooked_frames.push_back(frame); }

TEST_F(WindowTest, FrameHookSeesEveryPumpInOrder) {
    hooked_frames.clear();
    kit_test_set_frame_hook(note_frame);
    pump_messages();
    pump_messages();
    pump_messages();
    kit_test_set_frame_hook(nullptr);
    pump_messages();
    EXPECT_EQ(hooked_frames, (std::vector<int>{0, 1, 2}));
}

// The shell puts a batch's summary away at the next click; a click told twice, or a menu taken for one, would
// put the next summary away unseen.
TEST_F(WindowTest, AClickOnTheClientAreaIsToldOnce) {
    pump_messages();
    EXPECT_EQ(mouse_clicked(), 0) << "a click without one";
    kit_test_click(256, 300);
    pump_messages();
    EXPECT_EQ(mouse_clicked(), 1) << "the click was lost";
    EXPECT_EQ(mouse_clicked(), 0) << "one click told twice";
    kit_test_click(10, 10);
    kit_test_click(500, 310);
    pump_messages();
    EXPECT_EQ(mouse_clicked(), 1);
    EXPECT_EQ(mouse_clicked(), 0) << "two clicks in one frame told as two";
    menu_add_top("File");
    kit_test_choose_menu("File");
    pump_messages();
    EXPECT_EQ(mouse_clicked(), 0) << "a menu choice told as a click";
}

TEST(WindowLifeCycle, OpensAgainAfterEndAndNothingWorksWithoutIt) {
    kit_test_set_pacing(false);
    EXPECT_NE(pump_messages(), 0) << "pump without a window";
    EXPECT_EQ(main_window_handle(), nullptr);
    EXPECT_EQ(menu_add_top("File"), -1);
    EXPECT_EQ(present(), -1);
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(kit_init(), 0);
        EXPECT_NE(main_window_handle(), nullptr);
        EXPECT_EQ(menu_add_top("File"), 0);
        EXPECT_EQ(kit_test_menu_bar().size(), 1u) << "the old bar survived kit_end";
        EXPECT_EQ(pump_messages(), 0);
        EXPECT_EQ(kit_end(), 0);
    }
}

}  // namespace
