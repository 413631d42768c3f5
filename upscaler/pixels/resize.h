// Resizes images with a Lanczos-3 filter that neither rings around edges nor bleeds hidden colours.
#pragma once

#include <memory>

namespace cv {
class Mat;
}

// round(width * ratio) x round(height * ratio), at least 1 x 1. Returns -1 when the result exceeds
// max_side on a side or max_pixels in all.
const long long max_side = 1000000;
const long long max_pixels = 1ll << 31;
int scaled_size(int width, int height, double ratio, int* out_width, int* out_height);

// The filter taps for one source size to one output size, made once and used for every band.
struct ResizePlan;
std::shared_ptr<const ResizePlan> make_resize_plan(int in_width, int in_height, int out_width, int out_height);

// The source rows [*first, *end) that output rows [y0, y1) read.
void resize_source_rows(const ResizePlan& plan, int y0, int y1, int* first, int* end);

// Output rows [y0, y1) into *band, from src holding source rows src_first onwards (whole width;
// at least the rows resize_source_rows names). 8-bit, 16-bit or float, 1 to 4 channels (the
// last one alpha when there are 2 or 4). Returns 0, or -1 for a bad call or a library failure.
int resize_rows(const ResizePlan& plan, const cv::Mat& src, int src_first, int y0, int y1, cv::Mat* band);

// Resizes an 8- or 16-bit image of 1 to 4 channels (the last one alpha when there are 2 or 4) to
// width x height, same type. Returns 0, or -1 for an unsupported type or a library failure.
int resize_image(const cv::Mat& src, int width, int height, cv::Mat* dst);
