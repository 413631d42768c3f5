// What the kits' recorded frames share: the kinds of drawing command, a box as it is recorded, the frame's list of
// commands with present's bookkeeping of it, and the drawing calls that know no system (colours, boxes, text), which
// hand their command to the kit to record with its own pictures.
#pragma once

#include "platform/kit_config.h"
#include "platform/kit_pacing.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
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

// A kit's frame as it records it: this frame's commands, how many of them are drawn into the back buffer so far
// (drawn only when someone needs the pixels), and the commands of the frame the window shows.
template <class Op>
struct KitDrawList {
    std::vector<Op> ops;
    size_t applied = 0;  // ops[0, applied) are in the back buffer
    std::vector<Op> shown_ops;
};

// present as far as it knows no system. A frame that repeats the shown one is not shown again, but commands drawn
// into the back buffer already are drawn to the end, so that the back buffer holds the frame; a new frame is drawn,
// becomes the shown one and goes to the window through show_back_buffer, the kit's copy of the back buffer into what
// the window shows and its painting of it. Then the next frame starts empty and the loop is paced, waiting for events
// with the kit's wait_for_events. draw_pending is the kit's drawing of ops[applied, end) into the back buffer.
template <class Op>
void kit_present_frame(KitDrawList<Op>& list, void (*draw_pending)(), void (*show_back_buffer)(),
                       bool (*wait_for_events)(int milliseconds)) {
    bool same = kit_frame_repeats_shown(list.ops, list.shown_ops);
    if (!same || list.applied > 0) draw_pending();
    kit_pacing_note_present(kit_pacing, same);
    if (!same) {
        list.shown_ops = std::move(list.ops);
        show_back_buffer();
    }
    list.ops.clear();
    list.applied = 0;
    if (kit_config.pacing) kit_pace_frame(kit_pacing, wait_for_events);
}

// Each kit's own, called with its window open: records the box in this frame's commands.
void kit_record_box(const KitBox& box);
// Each kit's own: records a line of text in the font, rendered (or taken from its cache) with the kit's edge.
// -1 without a window or for a bad font; an empty line records nothing.
int kit_record_line(int x, int y, uint32_t color, int font, const std::string& text);
