// Finds the EXIF orientation of a JPEG, PNG or WebP file and turns an image upright by it.
#pragma once

#include <cstdio>

namespace cv { class Mat; }

// Orientation 1..8 as EXIF numbers it (1: upright) that the library's decoder leaves for us to
// apply. Anything missing, damaged or unknown gives 1, and so does a TIFF file.
int exif_orientation_of_stream(std::FILE* file);
int exif_orientation_of_file(const char* path);

// Rotates and mirrors *image in place so that an image stored with `orientation` shows upright.
// Returns 0, or -1 when the library fails (for instance, out of memory).
int apply_exif_orientation(cv::Mat* image, int orientation);
