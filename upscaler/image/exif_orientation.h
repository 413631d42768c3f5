// Reads and resets the orientation in an EXIF block, and turns an image upright by it.
#pragma once

#include <vector>

namespace cv {
class Mat;
}

// The orientation 1..8 as EXIF numbers it (1: upright) in an EXIF block (the TIFF structure,
// with or without the "Exif\0\0" prefix some containers keep). Anything missing, damaged or
// unknown gives 1.
int exif_orientation(const std::vector<unsigned char>& exif);

// Sets the block's orientation to 1 where it has one, for pixels that are already turned.
void exif_set_upright(std::vector<unsigned char>* exif);

// Rotates and mirrors *image in place so that an image stored with `orientation` shows upright.
// Returns 0, or -1 when the library fails (for instance, out of memory).
int apply_exif_orientation(cv::Mat* image, int orientation);
