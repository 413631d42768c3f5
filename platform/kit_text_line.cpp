// What the kits' text lines share: the edge's offsets, printf-style formatting and the line cache's key.
#include "platform/kit_text_line.h"

#include <algorithm>
#include <cstdio>

// The helpers share no state; kit_edge_offsets does not clamp, so a size from outside passes
// through here first.
int kit_edge_size(int asked) { return std::clamp(asked, 0, kit_max_edge); }

std::vector<KitOffset> kit_edge_offsets(int edge) {
    std::vector<KitOffset> offsets;
    for (int dy = -edge; dy <= edge; dy++) {
        for (int dx = -edge; dx <= edge; dx++) {
            // At edge 1 the limit is 2, which lets the corners in (1 + 1); at edge 0 the centre
            // would pass too, hence the first test.
            if (edge > 0 && dx * dx + dy * dy <= edge * edge + 1) offsets.push_back({dx, dy});
        }
    }
    return offsets;
}

bool kit_format_text(std::string& out, const char* format, va_list args) {
    char small[256];
    va_list again;
    // The first vsnprintf uses args up, so a second pass needs its own copy.
    va_copy(again, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    if (length < 0) {
        va_end(again);
        return false;
    }
    if (size_t(length) < sizeof small) {
        out.assign(small, size_t(length));
    } else {
        // One more for the terminating null, cut off again below.
        out.resize(size_t(length) + 1);
        std::vsnprintf(&out[0], out.size(), format, again);
        out.resize(size_t(length));
    }
    va_end(again);
    return true;
}

std::string kit_line_key(int font, uint32_t color, const std::string& text) {
    return std::to_string(font) + ':' + std::to_string(color) + ':' + text;
}
