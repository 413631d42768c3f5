// Gives fully transparent pixels the colour of the nearest visible one.
#pragma once

namespace cv {
class Mat;
}

// colour: 8- or 16-bit BGR; alpha: one channel of the same size and depth. Pixels with alpha 0
// take the colour of the nearest pixel with alpha above 0, so that a filter reaching across the
// edge of a shape (a network's tile, a resampler's taps) finds the shape's own colour there, not
// whatever the file kept under the transparency (often black). Returns 0, or -1 when the library
// fails; a picture with no visible pixel, or none hidden, is left as it is.
int fill_hidden_colour(cv::Mat* colour, const cv::Mat& alpha);
