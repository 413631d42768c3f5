// The kits' keyboard and mouse state between two looks of the frame loop: Escape held or tapped, and a click on the
// client area. Each kit's events set it; key_down and mouse_clicked read it. Nothing here knows a system.
#pragma once

struct KitInput {
    bool escape_held = false;
    bool escape_tapped = false;  // pressed since key_down last looked
    bool clicked = false;        // a mouse button pressed on the client area since mouse_clicked last looked
};

extern KitInput kit_input;

void kit_note_escape(bool down);  // a press counts once even when released before key_down looks
void kit_note_click();
void kit_note_focus_lost();  // a key released while another window has the focus never reaches us
void kit_input_reset();      // a new window: nothing held, nothing waiting
