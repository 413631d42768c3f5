// The status panel: the background panel of the current language and the five settings lines.
#pragma once

// Kit handles made at start-up by the shell; -1 until then (the kit then draws nothing with them).
extern int panel_japanese;
extern int panel_english;
extern int status_font;

// Draws one whole frame into the back buffer from conversion_settings; the caller presents it.
void draw_status();
