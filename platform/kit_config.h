// The kits' configuration before kit_init: what the program asks of its window, recorded for the kit to open it
// with. Each kit reads it; nothing here knows a system.
#pragma once

#include <string>

struct KitConfig {
    std::string title;
    int width = 512;  // the client area, in the program's pixels
    int height = 320;
    bool icon = false;   // the program's icon was asked for and the kit has it to show
    bool pacing = true;  // present waits for the next frame's time; the kits' tests turn it off
};

extern KitConfig kit_config;
