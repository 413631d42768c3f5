// Builds small image files the library's own writers cannot make, for the up-scaler's tests:
// GIF, TIFF and PNG layouts, ICC profiles and files carrying them; and reads a PNG's, a JPEG's and
// a WebP's metadata back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "test_support/upscaler/exif_bytes.h"

// A 260-byte RGB display profile (ICC version 2) with wide-gamut primaries: valid, and not sRGB.
Bytes wide_gamut_icc_profile();

// The profile placed in each container: JPEG APP2 after SOI; PNG iCCP after IHDR.
Bytes jpeg_with_icc(const Bytes& jpeg, const Bytes& profile);
Bytes png_with_icc(const Bytes& png, const Bytes& profile);

// A GIF of one or more frames of palette indices; each frame may have a transparent index.
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices;  // width x height, row by row
    int transparent = -1;
    bool interlaced = false;
};
Bytes gif_file(int width, int height, const std::vector<uint8_t>& rgb_palette, const std::vector<GifFrame>& frames);

// A PNG of the given colour type and bit depth from rows of packed samples (16-bit big-endian, as
// PNG stores them), with an optional tRNS chunk: grey or RGB values (16-bit each), or palette alphas.
struct PngLayout {
    int width = 0, height = 0, colour_type = 0, bits = 8;
    std::vector<uint8_t> packed;
    std::vector<uint16_t> trns;
    std::vector<uint8_t> rgb_palette;
};
Bytes png_file(const PngLayout& layout);

// A TIFF in one strip of packed samples (16-bit in host order, as libtiff takes them), or in square tiles of
// tile_side; JPEG-compressed when compression says so, from RGB samples, as YCbCr subsampled 2 x 2 when
// photometric says so (as cameras and scanners write it).
struct TiffLayout {
    int width = 0, height = 0, bits = 8, samples = 1;
    uint16_t photometric = 1;        // PHOTOMETRIC_*
    uint16_t extra = 0xFFFF;         // EXTRASAMPLE_* of the last sample, or none
    std::vector<uint16_t> colormap;  // for palettes: red, green, blue tables of 2^bits 16-bit entries
    uint16_t orientation = 1;
    Bytes icc;
    std::vector<uint8_t> packed;
    uint32_t tile_side = 0;    // 0: one strip
    uint16_t compression = 1;  // COMPRESSION_NONE or COMPRESSION_JPEG
};
Bytes tiff_file(const TiffLayout& layout);

// A TIFF of one sample a pixel written by hand, so that its strip or tile tags can claim what no writer would:
// tiled when tile_width > 0, else in strips of rows_per_strip; sample format 1 (unsigned) or 3 (float). It holds
// data_size bytes of data (one strip or tile), whatever its tags say.
struct TiffBlocks {
    uint32_t width = 1, height = 1;
    uint16_t bits = 8, photometric = 1, format = 1;
    uint32_t tile_width = 0, tile_rows = 0, rows_per_strip = 1;
    uint32_t data_size = 16;
};
Bytes tiff_with_blocks(const TiffBlocks& b);

// An animated WebP of width x height whose frames are the given still WebP files (as the library writes them,
// each covering the whole canvas), shown in turn without blending.
Bytes animated_webp_file(int width, int height, const std::vector<Bytes>& still_frames);
// The same with frames of frame_width x frame_height at the top left of a canvas of its own size.
Bytes animated_webp_on_canvas(int canvas_width, int canvas_height, int frame_width, int frame_height,
                              const std::vector<Bytes>& still_frames);

// A BMP of the given info header size (12 for OS/2's core header; 40, 108 or 124 for Windows') from rows of
// packed pixels as the file stores them (bottom row first unless top_down; each padded to 4 bytes here), with
// its palette of BGR entries (written 3 bytes each in a core header, 4 otherwise) and, for bit fields, its red,
// green, blue and alpha masks (inside a V4 or V5 header, after a 40-byte one).
struct BmpLayout {
    uint32_t header = 40;
    int width = 0, height = 0, bits = 24;
    uint32_t compression = 0;  // BI_RGB 0, BI_RLE8 1, BI_BITFIELDS 3
    bool top_down = false;
    std::vector<uint8_t> bgr_palette;
    std::vector<uint32_t> masks;
    std::vector<std::vector<uint8_t>> rows;  // for run-length coding, one row holding the whole coded stream
};
Bytes bmp_file(const BmpLayout& layout);

// A PNG's samples as stored (grey, grey+alpha, BGR, BGRA; 8 or 16 bits), with no expansion: the
// library's reader would turn grey+alpha into BGRA. Empty when the file is not a plain PNG.
cv::Mat png_samples(const std::string& path);

// The iCCP profile and eXIf block of a PNG file; empty when it has none.
void png_metadata(const std::string& path, Bytes* icc, Bytes* exif);

// The same for a JPEG (its APP2 ICC_PROFILE markers joined, its APP1 Exif marker without the "Exif\0\0" prefix)
// and a WebP (its ICCP and EXIF chunks).
void jpeg_metadata(const std::string& path, Bytes* icc, Bytes* exif);
void webp_metadata(const std::string& path, Bytes* icc, Bytes* exif);

// A whole 8-bit grey PNG of width x height, every sample 0: large pictures in small files.
Bytes flat_grey_png(int width, int height);

// A grey PNG whose header claims width x height and whose data is 16 bytes that never decode: a reader must refuse
// it by its header.
Bytes png_header_claiming(uint32_t width, uint32_t height);
