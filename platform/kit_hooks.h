// The kits' calls back into the program: a frame drawn behind a modal dialog, the save-and-exit at the session's
// end, and the tests' frame hook. Each kit calls them from its own events; nothing here knows a system.
#pragma once

struct KitHooks {
    void (*frame)(int) = nullptr;             // the tests' hook, at every pump_messages
    void (*draw_behind_dialogs)() = nullptr;  // draws a frame while a modal dialog holds the loop
    bool drawing_behind = false;
    void (*session_end)() = nullptr;  // saves and ends the process at a log-off or shut-down
    bool session_ending = false;
};

extern KitHooks kit_hooks;

// One frame for the window behind a dialog, never inside another and never paced: the frame loop is the one that
// waits, and the pacing's wait would handle events inside the dialog's timer.
void kit_draw_behind_dialog();
// The program's save-and-exit, once however often the system tells of the end.
void kit_end_session();
// At kit_end: the program's hooks go with the window.
void kit_hooks_reset();
