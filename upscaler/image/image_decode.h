// Decodes an image file held in memory: its pixels as stored, its orientation, ICC profile and EXIF data.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

using Bytes = std::vector<unsigned char>;

struct DecodedImage {
  cv::Mat pixels;       // grey, grey+alpha, BGR or BGRA (the library's order); alpha not premultiplied
  int orientation = 1;  // as EXIF numbers it; the pixels are as stored, not yet turned
  Bytes icc;            // the ICC colour profile, empty when there is none
  Bytes exif;           // the EXIF block (TIFF structure, no "Exif\0\0" prefix), empty when there is none
};

// The most pixels a decoder will make room for; larger pictures are refused before any is made.
const size_t default_max_pixels = size_t(1) << 30;

// Decodes JPEG, PNG, GIF (the first frame), WebP (the first frame of an animation), TIFF and BMP. Returns 0, or -1 with *reason
// saying in a few words why the bytes give no image.
int decode_image(const Bytes& file, size_t max_pixels, DecodedImage* image, std::string* reason);

// The per-format decoders, each over a whole file in memory, with the same contract.
int decode_png(const Bytes& file, size_t max_pixels, DecodedImage* image, std::string* reason);
int decode_gif(const Bytes& file, size_t max_pixels, DecodedImage* image, std::string* reason);
int decode_tiff(const Bytes& file, size_t max_pixels, DecodedImage* image, std::string* reason);
// A TIFF's EXIF data (its Exif and GPS directories and descriptive tags) as an EXIF block; empty when it has none.
Bytes exif_of_tiff(const Bytes& file);
// JPEG and WebP pixels come from the library's codecs. The JPEG pass decodes every scanline to
// fail on cut or corrupt data (which the codecs paper over) and takes out the profile and EXIF;
// WebP's demuxer gives its chunks.
int read_jpeg_checked(const Bytes& file, size_t max_pixels, DecodedImage* image, std::string* reason);
void read_webp_metadata(const Bytes& file, DecodedImage* image);
// An animated WebP's first frame, drawn on its canvas as GIF's is; 1 when the file is not animated (the library's
// codec reads it).
int decode_webp_animation(const Bytes& file, size_t max_pixels, DecodedImage* image, std::string* reason);
