// Tests of the Win32 kit's window: size, caption and icon, keys, the close box, the session's end, the frame hook,
// and the window drawn behind an open question box that gives way when the program must stop.
#include "platform/dialogs.h"
#include "platform/services.h"
#include "platform/win32/kit_win32_test_support.h"

#include <chrono>

namespace {

using WindowTest = KitTest;

void post_key(UINT message, WPARAM key) {
    // Bit 30 of a key-down's lParam marks an auto-repeat; bits 30 and 31 are set on every key-up.
    LPARAM flags = message == WM_KEYUP ? LPARAM(0xC0000001) : 1;
    PostMessageW(test_window(), message, key, flags);
}

TEST_F(WindowTest, EscapeIsKeyOneWhileHeld) {
    struct Step {
        const char* fault;
        UINT message;
        WPARAM key;
        int expected;
    };
    const std::vector<Step> steps = {
        {"a key is down before any press", 0, 0, 0},
        {"Escape press not seen", WM_KEYDOWN, VK_ESCAPE, 1},
        {"a held key is reported only once", 0, 0, 1},
        {"another key's release lets go of Escape", WM_KEYUP, 'A', 1},
        {"Escape release not seen", WM_KEYUP, VK_ESCAPE, 0},
        {"another key counts as Escape", WM_KEYDOWN, 'Q', 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.fault);
        if (step.message) post_key(step.message, step.key);
        EXPECT_EQ(pump_messages(), 0);
        EXPECT_EQ(key_down(1), step.expected);
    }
    post_key(WM_KEYDOWN, VK_ESCAPE);
    pump_messages();
    EXPECT_EQ(key_down(2), 0) << "codes other than 1 report Escape";
}

TEST_F(WindowTest, EscapeTappedBetweenTwoLooksCountsOnce) {
    post_key(WM_KEYDOWN, VK_ESCAPE);
    post_key(WM_KEYUP, VK_ESCAPE);
    pump_messages();
    EXPECT_EQ(key_down(1), 1) << "a quick tap was lost";
    EXPECT_EQ(key_down(1), 0) << "a tap counted more than once";
}

TEST_F(WindowTest, CloseBoxEndsTheLoopButKeepsTheWindow) {
    EXPECT_EQ(pump_messages(), 0);
    kit_test_close_window();
    EXPECT_NE(pump_messages(), 0);
    EXPECT_NE(pump_messages(), 0) << "the close is forgotten";
    EXPECT_TRUE(IsWindow(test_window()) && IsWindowVisible(test_window())) << "the window went before kit_end";
}

// A log-off or shut-down is a stop signal: the loop ends and the shell saves, and Windows is told yes at once.
TEST_F(WindowTest, TheSessionsEndEndsTheLoop) {
    struct Case {
        const char* fault;
        UINT message;
        WPARAM wparam;
        LRESULT answer;
        bool ends;
    };
    const std::vector<Case> cases = {
        {"a session ending that was called off ended the loop", WM_ENDSESSION, FALSE, 0, false},
        {"the query was refused, so Windows would wait for us", WM_QUERYENDSESSION, 0, TRUE, true},
        {"the end itself did not end the loop", WM_ENDSESSION, TRUE, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        kit_end();
        ASSERT_EQ(kit_init(), 0);
        EXPECT_EQ(pump_messages(), 0);
        EXPECT_EQ(SendMessageW(test_window(), c.message, c.wparam, ENDSESSION_LOGOFF), c.answer);
        EXPECT_EQ(pump_messages() != 0, c.ends);
    }
}

TEST_F(WindowTest, ClientAreaIs512By320AndTheWindowHasOneSize) {
    RECT client;
    GetClientRect(test_window(), &client);
    EXPECT_EQ(client.right, 512);
    EXPECT_EQ(client.bottom, 320);
    LONG_PTR style = GetWindowLongPtrW(test_window(), GWL_STYLE);
    EXPECT_FALSE(style & WS_THICKFRAME) << "the window can be resized";
    EXPECT_FALSE(style & WS_MAXIMIZEBOX) << "the window can be maximised";
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU) << "no close box";
}

// The frame loop waits while a dialog is open; the kit draws for it, or a batch's progress froze behind the box.
int frames_behind = 0;
uint32_t behind_colour = 0;
HWND box_seen = nullptr;
void draw_red_behind() {
    frames_behind++;
    set_draw_target(-2);
    clear_screen();
    draw_box(0, 0, 16, 16, rgb_color(255, 0, 0), 255, 1);
    present();
}

BOOL CALLBACK find_box(HWND candidate, LPARAM) {
    if (GetWindow(candidate, GW_OWNER) == test_window() && IsWindowVisible(candidate)) box_seen = candidate;
    return box_seen == nullptr;
}

// Runs on the box's own message loop: reads what the window behind shows, then answers No.
void CALLBACK look_then_answer(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    behind_colour = kit_test_window_pixel(4, 4) & 0xFFFFFFu;
    box_seen = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_box, 0);
    if (box_seen) PostMessageW(box_seen, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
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
        set_draw_target(-2);
        clear_screen();
        present();
        frames_behind = 0;
        set_draw_behind_dialogs(c.draw);
        SetTimer(nullptr, 0, 650, look_then_answer);
        EXPECT_EQ(ask_yes_no("caption", "text \u732B"), 0);
        EXPECT_NE(box_seen, nullptr) << "no box was shown";
        EXPECT_EQ(frames_behind >= 3, c.drawn) << c.fault << " (" << frames_behind << " frames)";
        EXPECT_EQ(behind_colour == 0xFF0000u, c.drawn) << c.fault;
    }
    set_draw_behind_dialogs(nullptr);
}

// Windows' own loop holds the frame loop while a menu is open or the window is dragged; the window goes on drawing.
TEST_F(WindowTest, TheWindowKeepsDrawingWhileAMenuIsOpenOrItIsMoved) {
    for (UINT enter : {UINT(WM_ENTERMENULOOP), UINT(WM_ENTERSIZEMOVE)}) {
        SCOPED_TRACE(enter == WM_ENTERMENULOOP ? "menu open" : "window dragged");
        frames_behind = 0;
        set_draw_behind_dialogs(draw_red_behind);
        SendMessageW(test_window(), enter, 0, 0);
        EXPECT_TRUE(pump_until([] { return frames_behind >= 3; }, 3000)) << "no frames while the system's loop ran";
        SendMessageW(test_window(), enter == WM_ENTERMENULOOP ? WM_EXITMENULOOP : WM_EXITSIZEMOVE, 0, 0);
        pump_until([] { return false; }, 150);
        int after_exit = frames_behind;
        pump_until([] { return false; }, 400);
        EXPECT_EQ(frames_behind, after_exit) << "frames went on after the system's loop ended";
    }
    set_draw_behind_dialogs(nullptr);
}

// Nobody is there to answer once the program must end: the box goes by itself, answered No. The end comes as
// a log-off, or as the WM_CLOSE that taskkill sends (the close box itself is disabled under a modal box).
UINT stop_message = 0;
void CALLBACK stop_the_program(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    SendMessageW(test_window(), stop_message, 0, stop_message == WM_CLOSE ? 0 : ENDSESSION_LOGOFF);
}

TEST_F(WindowTest, AnOpenQuestionGivesWayWhenTheProgramMustStop) {
    for (UINT message : {UINT(WM_QUERYENDSESSION), UINT(WM_CLOSE)}) {
        SCOPED_TRACE(message == WM_CLOSE ? "taskkill" : "session's end");
        kit_end();
        ASSERT_EQ(kit_init(), 0);
        stop_message = message;
        SetTimer(nullptr, 0, 300, stop_the_program);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ask_yes_no("caption", "text"), 0);
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_LT(waited.count(), 3000) << "the box waited for a person";
        EXPECT_NE(pump_messages(), 0);
        EXPECT_EQ(ask_yes_no("caption", "asked again after the stop"), 0);
    }
}

// Windows may end the process as soon as WM_ENDSESSION is answered, so the program's save-and-exit runs from the
// message itself, wherever it comes: in the frame loop, inside the question box's loop or an open menu's.
int session_ends = 0;
int session_ends_seen_inside = -1;
void note_session_end() { session_ends++; }

void CALLBACK end_the_session_inside(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    SendMessageW(test_window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    SendMessageW(test_window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    SendMessageW(test_window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);  // told twice: saved once
    session_ends_seen_inside = session_ends;
    EndMenu();
}

void CALLBACK close_the_menu(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    EndMenu();
}

TEST_F(WindowTest, TheSessionsEndSavesFromWhereverTheLoopIs) {
    struct Case {
        const char* fault;
        void (*hold)();  // holds the frame loop while the session ends, or ends it right away
    };
    const std::vector<Case> cases = {
        {"the frame loop's session end not saved",
         [] {
             SendMessageW(test_window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
             SendMessageW(test_window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
             session_ends_seen_inside = session_ends;
         }},
        {"a session end inside the question box not saved before the box went",
         [] {
             SetTimer(nullptr, 0, 300, end_the_session_inside);
             ask_yes_no("caption", "text");
         }},
        {"a session end inside an open menu not saved before the menu closed",
         [] {
             ASSERT_EQ(menu_add_top("File"), 0);
             ASSERT_EQ(menu_add_child(menu_item_id("File"), "Open", -1), 0);
             HMENU list = GetSubMenu(GetMenu(test_window()), 0);
             SetTimer(nullptr, 0, 300, end_the_session_inside);
             UINT_PTR guard = SetTimer(nullptr, 0, 5000, close_the_menu);
             TrackPopupMenuEx(list, TPM_RETURNCMD, 10, 10, test_window(), nullptr);
             KillTimer(nullptr, guard);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        kit_end();
        ASSERT_EQ(kit_init(), 0);
        session_ends = 0;
        session_ends_seen_inside = -1;
        set_session_end(note_session_end);
        pump_messages();
        pump_messages();  // the window is on the screen
        c.hold();
        EXPECT_EQ(session_ends_seen_inside, 1);
        EXPECT_EQ(session_ends, 1);
        EXPECT_NE(pump_messages(), 0) << "the loop did not end either";
    }
    kit_end();
    ASSERT_EQ(kit_init(), 0);
    session_ends = 0;
    set_session_end(note_session_end);
    SendMessageW(test_window(), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    EXPECT_EQ(session_ends, 0) << "a session end that was called off saved and ended the program";
    set_session_end(nullptr);
}

TEST(WindowLooks, CaptionAndTheBuiltInIcon) {
    kit_test_set_pacing(false);
    EXPECT_EQ(set_window_icon(7), -1) << "an icon we do not have";
    EXPECT_EQ(set_window_icon(101), 0) << "resource 101 is not built into the program";
    EXPECT_EQ(set_window_title("before \u732B"), 0);
    ASSERT_EQ(kit_init(), 0);
    EXPECT_NE(SendMessageW(test_window(), WM_GETICON, ICON_BIG, 0), 0) << "the window has no icon";
    EXPECT_NE(SendMessageW(test_window(), WM_GETICON, ICON_SMALL, 0), 0) << "the caption has no small icon";
    wchar_t caption[64] = {};
    GetWindowTextW(test_window(), caption, 64);
    EXPECT_EQ(wide_to_utf8(caption), "before \u732B");
    set_window_title("mirelo_win_tandrup");
    GetWindowTextW(test_window(), caption, 64);
    EXPECT_EQ(wide_to_utf8(caption), "mirelo_win_tandrup") << "caption not changed on an open window";
    kit_end();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
