// The kits' calls back into the program: a frame drawn behind a modal dialog, the save-and-exit at the session's
// end, the tests' frame hook and the tests' answers to the dialogs. Each kit calls them from its own events and
// dialogs; nothing here knows a system.
#pragma once

#include "platform/dialogs.h"

#include <string>
#include <vector>

struct KitHooks {
    void (*frame)(int) = nullptr;             // the tests' hook, at every pump_messages
    void (*draw_behind_dialogs)() = nullptr;  // draws a frame while a modal dialog holds the loop
    bool drawing_behind = false;
    void (*session_end)() = nullptr;  // saves and ends the process at a log-off or shut-down
    bool session_ending = false;
    // The tests' answers in place of open_file_dialog and ask_yes_no (set_file_dialog_hook, set_yes_no_hook), which
    // the kit's dialog asks before it shows itself. They are not the window's: kit_end leaves them set.
    std::vector<std::string> (*file_dialog)(const std::string& title, const std::vector<FileFilter>& filters) = nullptr;
    int (*yes_no)(const std::string& caption, const std::string& text) = nullptr;
};

extern KitHooks kit_hooks;

// One frame for the window behind a dialog, never inside another and never paced: the frame loop is the one that
// waits, and the pacing's wait would handle events inside the dialog's timer.
void kit_draw_behind_dialog();
// The program's save-and-exit, once however often the system tells of the end.
void kit_end_session();
// At kit_end: the program's hooks go with the window; the tests' stay.
void kit_hooks_reset();
