// An image's width and height, read from its header without decoding the picture.
#pragma once

#include <cstdint>
#include <string>

// 0 with the size in width and height; -1 when path is not a regular file that reads as an image.
// The format is told by the content, not by the name.
int read_image_size(const std::string& path, int64_t* width, int64_t* height);
