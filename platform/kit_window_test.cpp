// Tests of the window's life cycle that both kits run: Escape while held and when tapped, the close box, the frame
// hook sees every pump, a click on the picture is told once, the window behind an open question keeps drawing, and
// the kit opens again after kit_end while nothing works without a window.
#include "platform/kit_test_fixture.h"
#include "platform/dialogs.h"
#include "platform/services.h"

#include <vector>

namespace {

using WindowTest = KitTest;

TEST_F(WindowTest, EscapeIsKeyOneWhileHeld) {
    // key 0: nothing is sent before the look.
    struct Step {
        const char* fault;
        int key;
        TestKeyEvent event;
        int expected;
    };
    const std::vector<Step> steps = {
        {"a key is down before any press", 0, test_key_press, 0},
        {"Escape press not seen", kit_key_escape, test_key_press, 1},
        {"a held key is reported only once", 0, test_key_press, 1},
        {"a repeat lets go of a held key", kit_key_escape, test_key_repeat, 1},
        {"another key's release lets go of Escape", 'A', test_key_release, 1},
        {"Escape release not seen", kit_key_escape, test_key_release, 0},
        {"another key counts as Escape", 'Q', test_key_press, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.fault);
        if (step.key != 0) test_key(step.key, step.event);
        EXPECT_EQ(pump_messages(), 0);
        EXPECT_EQ(key_down(kit_key_escape), step.expected);
    }
    test_key(kit_key_escape, test_key_press);
    pump_messages();
    EXPECT_EQ(key_down(2), 0) << "codes other than kit_key_escape report Escape";
}

TEST_F(WindowTest, EscapeTappedBetweenTwoLooksCountsOnce) {
    test_key(kit_key_escape, test_key_press);
    test_key(kit_key_escape, test_key_release);
    pump_messages();
    EXPECT_EQ(key_down(kit_key_escape), 1) << "a quick tap was lost";
    EXPECT_EQ(key_down(kit_key_escape), 0) << "a tap counted more than once";
}

TEST_F(WindowTest, CloseBoxEndsTheLoopButKeepsTheWindow) {
    EXPECT_EQ(pump_messages(), 0);
    kit_test_close_window();
    EXPECT_NE(pump_messages(), 0);
    EXPECT_NE(pump_messages(), 0) << "the close is forgotten";
    EXPECT_TRUE(test_window_visible()) << "the window went before kit_end";
}

// The frame loop waits while a dialog is open; the kit draws for it, or a batch's progress froze behind the box.
uint32_t behind_colour = 0;
bool box_answered = false;
void look_then_answer() {
    behind_colour = kit_test_window_pixel(4, 4) & 0xFFFFFFu;
    box_answered = test_answer_no();
}

TEST_F(WindowTest, TheWindowBehindAnOpenQuestionKeepsDrawing) {
    struct Case {
        const char* fault;
        void (*draw)();
        bool drawn;
    };
    const Case cases[] = {
        {"the window behind an open box was never drawn", draw_red_behind, true},
        {"a frame was drawn with no hook set", nullptr, false},
    };
    for (const Case& c : cases) {
        set_draw_target(kit_back_buffer);
        clear_screen();
        present();
        frames_behind = 0;
        box_answered = false;
        set_draw_behind_dialogs(c.draw);
        test_after(650, look_then_answer);
        EXPECT_EQ(ask_yes_no("caption", "text \u732B"), 0);
        EXPECT_TRUE(box_answered) << "no box was shown";
        EXPECT_EQ(frames_behind >= 3, c.drawn) << c.fault << " (" << frames_behind << " frames)";
        EXPECT_EQ(behind_colour == 0xFF0000u, c.drawn) << c.fault;
    }
    set_draw_behind_dialogs(nullptr);
}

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
