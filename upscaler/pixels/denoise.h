// Removes noise and JPEG artefacts from an image while keeping its edges, alpha and bit depth.
#pragma once

namespace cv {
class Mat;
}

// level 1 cleans lightly, level 2 harder. Works on 8- or 16-bit images of 1 to 4 channels (the
// last one alpha when there are 2 or 4; alpha is kept as it is). Returns 0, or -1 for an
// unsupported type, a level other than 1 or 2, or a library failure.
int denoise_image(cv::Mat* image, int level);
