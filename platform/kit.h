// The windowing and drawing kit: every operation the shell uses to make its window, menus, frames and input.
// Texts are UTF-8. Results: 0 success, -1 failure unless stated; handles are ints, -1 none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// --- The values the operations below take ---
constexpr int kit_fixed_window = 9;        // set_window_style: a fixed-size window with caption, close and minimise
constexpr int kit_last_window_style = 11;  // presets run from 0 to this; every one gives that same window
constexpr int kit_program_icon = 101;      // set_window_icon: the program's own icon, built in
constexpr int kit_key_escape = 1;          // key_down's code for Escape
constexpr int kit_back_buffer = -2;        // set_draw_target: the back buffer, the only target there is
constexpr int kit_until_event = -1;        // set_idle_wait: no deadline, only an event ends the wait
// menu_add_child: the kit picks the id. menu_set_mark and menu_delete address items by their text alone and take
// this in place of an id, which they never look at.
constexpr int kit_no_menu_id = -1;

// --- Configuration, before kit_init ---
int set_hardware_drawing(int on);
int set_always_run(int on);
int set_log_output(int on);
int set_window_style(int preset);      // 0..kit_last_window_style
int set_window_icon(int resource_id);  // kit_program_icon; -1 for any other, which no kit has
int set_window_title(const char* text);
int set_desktop_composition_off(int off);
int set_graph_mode(int width, int height, int color_bits, int refresh_rate);
int set_window_size(int width, int height);
int set_windowed(int windowed);

// --- Life cycle ---
int kit_init();  // 0: window open; nonzero: no window could be opened (reason on stderr)
int kit_end();
int pump_messages();     // handles waiting events; nonzero once the window was closed or SIGTERM/SIGINT/SIGHUP arrived
int key_down(int code);  // code kit_key_escape: 1 while held, else 0
int mouse_clicked();     // 1 once for any number of mouse presses on the client area since the last call, else 0
void* main_window_handle();  // the top-level window (QWidget* with Qt, HWND on Windows), owner of dialogs; nullptr before kit_init
// While a dialog of the kit is open the frame loop waits for it, so the kit calls draw about ten times a second
// to keep the window behind alive. draw must only draw and present: no dialogs, no input. nullptr: none.
int set_draw_behind_dialogs(void (*draw)());
// A log-off or shut-down on Windows may end the process as soon as the kit has answered it, even while a dialog or
// an open menu holds the frame loop; the kit then calls this, once, from where the end found it. It must save what
// is to be kept and end the process. nullptr: none. (On Linux the session's end is a signal that ends the loop.)
int set_session_end(void (*save_and_exit)());

// --- Images ---
int load_image(const char* path, int flags);
int derive_image(int x, int y, int width, int height, int image);
int delete_image(int image, int flags);
int image_size(int image, int* width, int* height);

// --- Fonts and text ---
int load_font_data(const char* file, int edge_size);
int set_font_spacing(int pixels, int font);
int set_font_size(int pixels, int font);     // glyph height in pixels, 4..256; fonts load at 24
int text_width(int font, const char* text);  // pixels a line of text takes, edge included; -1 bad font
uint32_t rgb_color(int r, int g, int b);

// --- Drawing into the 512 by 320 back buffer ---
int set_draw_target(int target);  // kit_back_buffer
int clear_screen();
int draw_image(int x, int y, int image, int transparent);
int draw_text_format(int x, int y, uint32_t color, int font, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Plain text, no formatting: any bytes of a file name are shown as they are.
int draw_text(int x, int y, uint32_t color, int font, const char* text);
// A rectangle from (x1, y1) up to but not including (x2, y2); alpha 0..255 (255 opaque);
// fill 0 draws a one-pixel outline inside the rectangle.
int draw_box(int x1, int y1, int x2, int y2, uint32_t color, int alpha, int fill);
int present();  // shows the back buffer; paces the loop to about 60 frames a second
// How long present may wait for events once the picture has stood still for a tenth of a second: 100 ms at first;
// kit_until_event until an event comes (input, a drop, the window uncovered, the session's end), for a program
// that has nothing in progress. Returns -1 for anything below kit_until_event.
int set_idle_wait(int milliseconds);

// --- Dropped files ---
int drop_accept(int on);
int dropped_count();
int dropped_path(std::string& path);  // moves the newest waiting path into path; -1 when none
// Moves the paths of the oldest waiting drop into paths, in the order the drag listed them; -1 when none.
// Any number of paths may wait, and any bytes but NUL: a name that is not UTF-8 comes as it is on disk.
int dropped_batch(std::vector<std::string>& paths);
int drop_clear();

// --- Menu bar: items are addressed by their text, first match winning ---
int menu_add_top(const char* name);
int menu_item_id(const char* name);
int menu_add_child(int parent_id, const char* name, int id);  // id kit_no_menu_id: the kit picks one
int menu_add_separator(int parent_id);
int menu_set_mark(const char* name, int no_id, int mark);
int menu_delete(const char* name, int no_id);
int menu_set_enabled(const char* name, int enabled);  // 0 greys the item out: shown, cannot be chosen
int menu_chosen(const char* name);                    // 1 once per pending choice, else 0
