// The kits' drawing calls as far as they know no system: colours packed, boxes and text lines checked and handed
// to the kit to record.
#include "platform/kit_draw_list.h"
#include "platform/kit.h"
#include "platform/kit_text_line.h"

#include <algorithm>
#include <cstdarg>

uint32_t rgb_color(int r, int g, int b) {
    auto channel = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// An empty or wholly transparent box paints nothing, so it is not recorded: a frame of it stays the same frame.
int draw_box(int x1, int y1, int x2, int y2, uint32_t color, int alpha, int fill) {
    if (!main_window_handle()) return -1;
    if (x2 <= x1 || y2 <= y1) return 0;
    KitBox box;
    box.x = x1;
    box.y = y1;
    box.width = x2 - x1;
    box.height = y2 - y1;
    box.argb = uint32_t(std::clamp(alpha, 0, 255)) << 24 | (color & 0xFFFFFFu);
    box.fill = fill != 0;
    if ((box.argb >> 24) == 0) return 0;
    kit_record_box(box);
    return 0;
}

int draw_text_format(int x, int y, uint32_t color, int font, const char* format, ...) {
    if (!format) return -1;
    std::string text;
    va_list args;
    va_start(args, format);
    bool formatted = kit_format_text(text, format, args);
    va_end(args);
    if (!formatted) return -1;
    return kit_record_line(x, y, color, font, text);
}

int draw_text(int x, int y, uint32_t color, int font, const char* text) {
    if (!text) return -1;
    return kit_record_line(x, y, color, font, text);
}
