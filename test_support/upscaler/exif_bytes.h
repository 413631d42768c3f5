// Builds small image files carrying an EXIF orientation, for the up-scaler's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// An EXIF (TIFF) structure whose IFD0 holds one entry: tag 0x0112 of the given type and value.
Bytes exif_block(bool big_endian, uint16_t orientation, uint16_t type = 3);

// The same with a second entry after it: the Artist tag (0x013B, ASCII) holding artist.
Bytes exif_block_with_artist(bool big_endian, uint16_t orientation, const std::string& artist);

// The block placed in each container the reader knows.
// APP1 right after SOI, or after the JFIF APP0 segment when there is one and after_app0 is set.
Bytes jpeg_with_exif(const Bytes& jpeg, const Bytes& block, bool after_app0 = false);
Bytes png_with_exif(const Bytes& png, const Bytes& block);  // eXIf chunk right after IHDR

// A real WebP: the simple lossy file the library writes, made extended (VP8X) with an EXIF chunk
// and, when icc is given, an ICCP chunk.
Bytes webp_file_with_exif(const Bytes& simple_webp, int width, int height, const Bytes& block, const Bytes& icc = {});

// A 4 x 2 grey TIFF in the given byte order whose first directory holds an Artist tag and points to an Exif
// directory holding DateTimeOriginal (20 bytes: "YYYY:MM:DD HH:MM:SS").
Bytes tiff_with_exif(bool big_endian, const std::string& artist, const std::string& date_time_original);

// An uncompressed 8-bit RGB TIFF of the given rows (BGR in memory), with an Orientation tag.
Bytes tiff_with_orientation(const std::vector<unsigned char>& bgr, int width, int height, uint16_t orientation);
