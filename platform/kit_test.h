// Hooks through which tests drive the kit without a person: inject input, read back what the window shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MenuSnapshotItem {
    std::string text;  // "" for a separator
    bool checked = false;
    bool enabled = true;
    std::vector<MenuSnapshotItem> children;
};

// Called at the start of every pump_messages with the number of the frame (0 for the first);
// a test scripts a run by injecting input from it. nullptr removes the hook.
void kit_test_set_frame_hook(void (*hook)(int frame));

void kit_test_choose_menu(const char* name);                // as if the user picked the item
void kit_test_drop(const std::vector<std::string>& paths);  // as if these local files were dropped, in this order
void kit_test_set_escape(bool held);
void kit_test_click(int x, int y);  // a left press and release at (x, y) of the client area
void kit_test_close_window();       // as if the close box was pressed
void kit_test_set_pacing(bool on);  // present without waiting for the next 1/60 s

std::vector<MenuSnapshotItem> kit_test_menu_bar();  // the bar as shown, top-level items in order
int kit_test_window_x();
int kit_test_window_y();
uint32_t kit_test_back_buffer_pixel(int x, int y);  // 0xAARRGGBB
uint32_t kit_test_window_pixel(int x, int y);       // what the window last showed
