// Reads an input image file whole, turned upright by its orientation, as 8 or 16 bits a sample.
#pragma once

#include <string>

#include "upscaler/image/image_decode.h"

// Returns 0 with image->pixels upright and the EXIF block's orientation set to match, or -1 with
// *reason saying in a few words why the file gives no image.
int read_image(const std::string& path, DecodedImage* image, std::string* reason);
