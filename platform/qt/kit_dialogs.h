// What the kit's modal dialogs share: they give way when the program is asked to stop, and the window behind
// them goes on drawing.
#pragma once

class QDialog;

// While dialog runs, a stop signal (SIGTERM, SIGINT, SIGHUP) or the main window's close box rejects it within
// a tenth of a second, so that quitting never waits for a person to answer. Meanwhile the window behind keeps
// drawing through the hook of set_draw_behind_dialogs.
void kit_watch_dialog(QDialog* dialog);
