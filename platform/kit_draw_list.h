// What the kits' recorded frames share: the kinds of drawing command, a box as it is recorded, and the drawing
// calls that know no system (colours, boxes, text), which hand their command to the kit to record with its own
// pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum KitDrawKind { kit_draw_clear, kit_draw_picture, kit_draw_blend, kit_draw_box };

// A box of at least one pixel, not wholly transparent: its corner, size, colour with alpha (0xAARRGGBB, not
// premultiplied) and whether it is filled or only outlined.
struct KitBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    uint32_t argb = 0;
    bool fill = false;
};

// A frame that starts with a clear and repeats the shown frame's commands paints the same pixels, so it is neither
// drawn nor sent to the window; a frame of no commands leaves the window as it is too. Op is each kit's recorded
// command, with its kind and ==.
template <class Op>
bool kit_frame_repeats_shown(const std::vector<Op>& ops, const std::vector<Op>& shown_ops) {
    return ops.empty() || (ops.front().kind == kit_draw_clear && ops == shown_ops);
}

// Each kit's own, called with its window open: records the box in this frame's commands.
void kit_record_box(const KitBox& box);
// Each kit's own: records a line of text in the font, rendered (or taken from its cache) with the kit's edge.
// -1 without a window or for a bad font; an empty line records nothing.
int kit_record_line(int x, int y, uint32_t color, int font, const std::string& text);
