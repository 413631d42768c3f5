// The windowing and drawing kit: every operation the shell uses to make its window, menus, frames and input.
// Texts are UTF-8. Results: 0 success, -1 failure unless stated; handles are ints, -1 none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// --- Configuration, before kit_init ---
int set_hardware_drawing(int on);
int set_always_run(int on);
int set_log_output(int on);
int set_window_style(int preset);
int set_window_icon(int resource_id);        // 101: the program's own icon, built in
int set_window_title(const char* text);
int set_desktop_composition_off(int off);
int set_graph_mode(int width, int height, int color_bits, int refresh_rate);
int set_window_size(int width, int height);
int set_windowed(int windowed);

// --- Life cycle ---
int kit_init();            // 0: window open; nonzero: no window could be opened (reason on stderr)
int kit_end();
int pump_messages();       // handles waiting events; nonzero once the window was closed or SIGTERM/SIGINT arrived
int key_down(int code);    // code 1 is Escape: 1 while held, else 0
void* main_window_handle();  // the top-level window (a QWidget*), owner of dialogs; nullptr before kit_init

// --- Images ---
int load_image(const char* path, int flags);
int derive_image(int x, int y, int width, int height, int image);
int delete_image(int image, int flags);
int image_size(int image, int* width, int* height);

// --- Fonts and text ---
int load_font_data(const char* file, int edge_size);
int set_font_spacing(int pixels, int font);
uint32_t rgb_color(int r, int g, int b);

// --- Drawing into the 512 by 320 back buffer ---
int set_draw_target(int target);   // -2: the back buffer
int clear_screen();
int draw_image(int x, int y, int image, int transparent);
int draw_text_format(int x, int y, uint32_t color, int font, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int present();             // shows the back buffer; paces the loop to about 60 frames a second

// --- Dropped files ---
int drop_accept(int on);
int dropped_count();
int dropped_path(std::string& path);   // moves the newest waiting path into path; -1 when none
int drop_clear();

// --- Menu bar: items are addressed by their text, first match winning ---
int menu_add_top(const char* name);
int menu_item_id(const char* name);
int menu_add_child(int parent_id, const char* name, int id);   // id -1: the kit picks one
int menu_add_separator(int parent_id);
int menu_set_mark(const char* name, int unused, int mark);
int menu_delete(const char* name, int unused);
int menu_chosen(const char* name);     // 1 once per pending choice, else 0
