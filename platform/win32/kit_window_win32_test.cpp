// Tests of the Win32 kit's window: size, caption and icon, the session's end, the window drawn while a menu is open or
// it is moved, the question box that gives way when the program must stop, and the Win32 side of the window tests
// both kits run (keys and question boxes as a person makes them).
#include "platform/dialogs.h"
#include "platform/services.h"
#include "platform/win32/kit_win32_test_support.h"

#include <chrono>

namespace {

using WindowTest = KitTest;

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
    EXPECT_EQ(set_window_icon(kit_program_icon), 0) << "resource 101 is not built into the program";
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

void (*after_then)() = nullptr;

void CALLBACK run_after(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (after_then) after_then();
}

BOOL CALLBACK note_question_box(HWND candidate, LPARAM found) {
    if (GetWindow(candidate, GW_OWNER) != test_window() || !IsWindowVisible(candidate)) return TRUE;
    *reinterpret_cast<HWND*>(found) = candidate;
    return FALSE;
}

}  // namespace

void test_key(int key, TestKeyEvent event) {
    WPARAM code = key == kit_key_escape ? WPARAM(VK_ESCAPE) : WPARAM(key);
    // Bit 30 of a key-down's lParam marks an auto-repeat; bits 30 and 31 are set on every key-up.
    if (event == test_key_release)
        PostMessageW(test_window(), WM_KEYUP, code, LPARAM(0xC0000001));
    else
        PostMessageW(test_window(), WM_KEYDOWN, code, event == test_key_repeat ? LPARAM(0x40000001) : 1);
}

bool test_window_visible() { return IsWindow(test_window()) && IsWindowVisible(test_window()); }

void test_after(int milliseconds, void (*then)()) {
    after_then = then;
    SetTimer(nullptr, 0, UINT(milliseconds), run_after);
}

bool test_answer_no() {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), note_question_box, reinterpret_cast<LPARAM>(&box));
    if (!box) return false;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
    return true;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
