// The kits' configuration before kit_init: the window's size and the calls that mean nothing to either kit, which
// only check their argument.
#include "platform/kit_config.h"
#include "platform/kit.h"
#include "platform/kit_test.h"

KitConfig kit_config;

// Neither kit has another way to draw: Qt's raster engine and GDI draw whatever is asked.
int set_hardware_drawing(int) { return 0; }
// The frame loop never pauses, active or not.
int set_always_run(int) { return 0; }
// The kit writes no log file.
int set_log_output(int) { return 0; }
// Every preset gives the same fixed-size window with caption, close and minimise boxes.
int set_window_style(int preset) { return preset >= 0 && preset <= kit_last_window_style ? 0 : -1; }
// The compositor is the desktop's business on Linux, and desktop composition is always on since Windows 8.
int set_desktop_composition_off(int) { return 0; }
int set_windowed(int) { return 0; }

// The window has one size, fixed when it opens.
static int set_client_size(int width, int height) {
    if (main_window_handle() || width < 1 || height < 1 || width > 4096 || height > 4096) return -1;
    kit_config.width = width;
    kit_config.height = height;
    return 0;
}

int set_graph_mode(int width, int height, int, int) { return set_client_size(width, height); }
int set_window_size(int width, int height) { return set_client_size(width, height); }

void kit_test_set_pacing(bool on) { kit_config.pacing = on; }
