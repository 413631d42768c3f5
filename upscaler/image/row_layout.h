// The shape of the picture a writer was begun with, and the rows it has had: what every writer checks alike.
#pragma once

#include <opencv2/core.hpp>

struct RowLayout {
    int width = 0, height = 0, channels = 0;
    int depth = 0;  // bits a sample: 8 or 16
    int rows_done = 0;
};

// Whether a writer can begin such a picture: sides from 1 to largest_side, 1 to 4 channels, 8 or 16 bits a sample.
inline bool layout_is_writable(const RowLayout& l, int largest_side) {
    return l.width > 0 && l.height > 0 && l.width <= largest_side && l.height <= largest_side && l.channels >= 1 &&
           l.channels <= 4 && (l.depth == 8 || l.depth == 16);
}

// Whether rows continue the picture: its width, channel count and depth, and no more rows than it has left.
inline bool rows_fit(const RowLayout& l, const cv::Mat& rows) {
    return rows.cols == l.width && rows.channels() == l.channels && rows.elemSize1() * 8 == size_t(l.depth) &&
           l.rows_done + rows.rows <= l.height;
}
