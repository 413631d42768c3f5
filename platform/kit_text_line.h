// What the kits' text lines share: the edge's size and offsets, the formatted text and the key of a cached line.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kit_max_edge = 8;

int kit_edge_size(int asked);  // 0 to kit_max_edge

struct KitOffset {
    int dx = 0;
    int dy = 0;
};

// The edge is the line drawn in black at every offset within the edge's radius, row by row, then the line itself
// on top: a dilation of the glyphs. The radius is stretched a little (r * r + 1) so that the edge is round, not
// diamond-cornered at radius 1 and 2. None for no edge.
std::vector<KitOffset> kit_edge_offsets(int edge);

// printf's rules, any length; false when the format is bad.
bool kit_format_text(std::string& out, const char* format, va_list args);

// A rendered line is named by its font handle, colour and text.
std::string kit_line_key(int font, uint32_t color, const std::string& text);
