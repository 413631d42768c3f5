// Decodes an image file held in memory: its pixels as stored, its orientation, ICC profile and EXIF data.
#pragma once

#include <cstddef>
#include <cstdint>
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

// What a decoder may make of a file. Each decoder tests the picture's size against it as soon as the file gives the
// size, before a pixel is decoded or room made for one: a file of a few bytes can claim a canvas of gigabytes.
struct SizeLimit {
    size_t max_pixels = default_max_pixels;
    // The caller's own test of what it would make of a picture of that size (the output it would write): null takes
    // every size; else it returns null to take this one, or the words that refuse it.
    const char* (*refuses)(void* context, int64_t width, int64_t height) = nullptr;
    void* context = nullptr;
};

// The decoders' statuses: a picture refused for its size is told apart from bytes that give no image.
enum { decode_ok = 0, decode_failed = -1, decode_too_large = -2 };

// The one test of a picture's size (as it will be decoded, before any turn by its orientation): decode_ok, or
// decode_too_large with *reason saying why.
int check_decoded_size(const SizeLimit& limit, int64_t width, int64_t height, std::string* reason);

// Decodes JPEG, PNG, GIF (the first frame), WebP (the first frame of an animation), TIFF and BMP. Returns decode_ok,
// or decode_failed with *reason saying in a few words why the bytes give no image, or decode_too_large.
int decode_image(const Bytes& file, const SizeLimit& limit, DecodedImage* image, std::string* reason);

// The per-format decoders, each over a whole file in memory, with the same contract.
int decode_png(const Bytes& file, const SizeLimit& limit, DecodedImage* image, std::string* reason);
int decode_gif(const Bytes& file, const SizeLimit& limit, DecodedImage* image, std::string* reason);
int decode_bmp(const Bytes& file, const SizeLimit& limit, DecodedImage* image, std::string* reason);
// 1 when the file is a TIFF that only the library's codec reads (floating-point or signed samples), its size tested.
int decode_tiff(const Bytes& file, const SizeLimit& limit, DecodedImage* image, std::string* reason);
// A TIFF's EXIF data (its Exif and GPS directories and descriptive tags) as an EXIF block; empty when it has none.
Bytes exif_of_tiff(const Bytes& file);
// JPEG and WebP pixels come from the library's codecs. The JPEG pass decodes every scanline to
// fail on cut or corrupt data (which the codecs paper over) and takes out the profile and EXIF;
// WebP's demuxer gives its chunks.
int read_jpeg_checked(const Bytes& file, const SizeLimit& limit, DecodedImage* image, std::string* reason);
void read_webp_metadata(const Bytes& file, DecodedImage* image);
// An animated WebP's first frame, drawn on its canvas as GIF's is; 1 when the file is not animated (the library's
// codec reads it), its canvas tested all the same.
int decode_webp_animation(const Bytes& file, const SizeLimit& limit, DecodedImage* image, std::string* reason);
