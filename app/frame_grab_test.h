// What the app's drawing tests share: the whole 512 by 320 back buffer as 0xRRGGBB pixels, row by row.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kit_test.h"

using Frame = std::vector<uint32_t>;

inline Frame grab() {
    constexpr int frame_width = 512, frame_height = 320;
    Frame frame(frame_width * frame_height);
    for (int y = 0; y < frame_height; y++)
        for (int x = 0; x < frame_width; x++) frame[y * frame_width + x] = kit_test_back_buffer_pixel(x, y) & 0xFFFFFFu;
    return frame;
}

inline int channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }
