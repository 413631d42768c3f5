// What the tests of both kits share: a fixture with a fresh window, a path to a file that need not exist in the form
// of the system's own paths, a frame to draw behind a dialog, and what each kit's test program supplies for the
// shared tests: the system's own key events and dialogs, as a person makes them.
#pragma once

#include "platform/kit.h"
#include "platform/kit_test.h"

#include <gtest/gtest.h>

#include <string>

// Each test gets a fresh window; pacing is off so frames do not wait for the clock.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit_test_set_pacing(false);
        ASSERT_EQ(kit_init(), 0);
    }
    void TearDown() override { kit_end(); }
};

// As the system tells the window of a key: kit_key_escape or an upper-case letter. test_key_repeat is the part of a
// held key's repeat that a kit could take for its release: under X a release marked as a repeat, on Windows a
// repeated key-down. Seen by the next pump_messages at the latest.
enum TestKeyEvent { test_key_press, test_key_release, test_key_repeat };
void test_key(int key, TestKeyEvent event);
bool test_window_visible();
// Calls then once from the system's event loop after the milliseconds, wherever the loop is: inside a dialog too.
void test_after(int milliseconds, void (*then)());
// Answers the open question box No, as a person would; false when none is open.
bool test_answer_no();

// A frame for set_draw_behind_dialogs: a red square at the top left, counted.
inline int frames_behind = 0;
inline void draw_red_behind() {
    frames_behind++;
    set_draw_target(kit_back_buffer);
    clear_screen();
    draw_box(0, 0, 16, 16, rgb_color(255, 0, 0), 255, 1);
    present();
}

#ifdef _WIN32
inline std::string test_place(const std::string& name) { return "C:\\tmp\\" + name; }
#else
inline std::string test_place(const std::string& name) { return "/tmp/" + name; }
#endif
