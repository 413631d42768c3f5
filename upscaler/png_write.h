// Writes an image as a PNG file that appears whole or not at all, replacing any file there.
#pragma once

#include <string>

namespace cv { class Mat; }

// Returns 0, or -1 with *reason saying why; on failure nothing new is left at or beside path.
int write_png_atomic(const std::string& path, const cv::Mat& image, std::string* reason);
