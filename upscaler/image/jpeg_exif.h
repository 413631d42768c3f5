// How a JPEG file carries an EXIF block: an APP1 segment whose data is the "Exif\0\0" signature, then the block.
#pragma once

#include <cstddef>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

inline constexpr int jpeg_exif_marker = JPEG_APP0 + 1;
inline constexpr JOCTET jpeg_exif_signature[6] = {'E', 'x', 'i', 'f', 0, 0};
