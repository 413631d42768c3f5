// Reads an input image whole, turned upright by its EXIF orientation, as 8 or 16 bits a sample.
#pragma once

#include <string>

namespace cv { class Mat; }

// Returns 0, or -1 with *reason saying in a few words why the file gives no image.
int read_image(const std::string& path, cv::Mat* image, std::string* reason);
