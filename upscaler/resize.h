// Resizes images with a Lanczos-3 filter that neither rings around edges nor bleeds hidden colours.
#pragma once

namespace cv { class Mat; }

// round(width * ratio) x round(height * ratio), at least 1 x 1. Returns -1 when the result exceeds
// max_side on a side or max_pixels in all.
const long long max_side = 1000000;
const long long max_pixels = 1ll << 31;
int scaled_size(int width, int height, double ratio, int* out_width, int* out_height);

// Resizes an 8- or 16-bit image of 1 to 4 channels (the last one alpha when there are 2 or 4) to
// width x height, same type. Returns 0, or -1 for an unsupported type or a library failure.
int resize_image(const cv::Mat& src, int width, int height, cv::Mat* dst);
