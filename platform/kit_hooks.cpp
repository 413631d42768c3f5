// The kits' calls back into the program: the frame behind a dialog, the session's end, the tests' frame hook and
// their answers to the dialogs.
#include "platform/kit_hooks.h"
#include "platform/kit.h"
#include "platform/kit_config.h"
#include "platform/kit_test.h"
#include "platform/dialogs.h"

KitHooks kit_hooks;

int set_draw_behind_dialogs(void (*draw)()) {
    kit_hooks.draw_behind_dialogs = draw;
    return 0;
}

// Only the Win32 kit calls it: the session's end reaches a Linux program as SIGTERM or SIGHUP, which ends the
// frame loop.
int set_session_end(void (*save_and_exit)()) {
    kit_hooks.session_end = save_and_exit;
    return 0;
}

void kit_test_set_frame_hook(void (*hook)(int frame)) { kit_hooks.frame = hook; }

void set_file_dialog_hook(std::vector<std::string> (*hook)(const std::string& title,
                                                           const std::vector<FileFilter>& filters)) {
    kit_hooks.file_dialog = hook;
}

void set_yes_no_hook(int (*hook)(const std::string& caption, const std::string& text)) { kit_hooks.yes_no = hook; }

void kit_draw_behind_dialog() {
    if (!kit_hooks.draw_behind_dialogs || kit_hooks.drawing_behind || !main_window_handle()) return;
    kit_hooks.drawing_behind = true;
    bool pacing = kit_config.pacing;
    kit_config.pacing = false;
    kit_hooks.draw_behind_dialogs();
    kit_config.pacing = pacing;
    kit_hooks.drawing_behind = false;
}

void kit_end_session() {
    if (!kit_hooks.session_end || kit_hooks.session_ending) return;
    kit_hooks.session_ending = true;
    kit_hooks.session_end();
}

void kit_hooks_reset() {
    kit_hooks.draw_behind_dialogs = nullptr;
    kit_hooks.drawing_behind = false;
    kit_hooks.session_end = nullptr;
    kit_hooks.session_ending = false;
}
