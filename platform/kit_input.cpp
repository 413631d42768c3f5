// The kits' keyboard and mouse state: what the system's events noted, told once to the frame loop.
#include "platform/kit_input.h"
#include "platform/kit.h"
#include "platform/kit_test.h"

KitInput kit_input;

void kit_note_escape(bool down) {
    kit_input.escape_held = down;
    if (down) kit_input.escape_tapped = true;
}

void kit_note_click() { kit_input.clicked = true; }

void kit_note_focus_lost() { kit_input.escape_held = false; }

void kit_input_reset() { kit_input = KitInput{}; }

// A quick tap can be pressed and released within one pass of the frame loop; it still counts once.
int key_down(int code) {
    if (code != kit_key_escape) return 0;
    bool down = kit_input.escape_held || kit_input.escape_tapped;
    kit_input.escape_tapped = false;
    return down ? 1 : 0;
}

int mouse_clicked() {
    bool clicked = kit_input.clicked;
    kit_input.clicked = false;
    return clicked ? 1 : 0;
}

void kit_test_set_escape(bool held) { kit_input.escape_held = held; }
