// Reads an input image file whole, turned upright by its orientation, as 8 or 16 bits a sample.
#pragma once

#include <string>

#include "upscaler/image/image_decode.h"

// Returns decode_ok with image->pixels upright and the EXIF block's orientation set to match, decode_too_large when
// limit refused the picture's size (before it was decoded), or decode_failed; *reason says in a few words why.
int read_image(const std::string& path, const SizeLimit& limit, DecodedImage* image, std::string* reason);
