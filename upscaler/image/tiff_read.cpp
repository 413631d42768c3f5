// Decodes a TIFF file from memory with libtiff: 8- and 16-bit grey and RGB as they are, alpha kept,
// 8-bit palettes with alpha, and every other layout its RGBA interface reads (1, 2 and 4 bits,
// palettes, CMYK, YCbCr, ...).
//
// The pixels come out as stored, with the Orientation tag for the common step to turn them by.
// TIFF's associated alpha (colour premultiplied by alpha) and the RGBA interface's output, which is
// always premultiplied, are turned into the straight alpha a PNG holds.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "upscaler/image/image_decode.h"

namespace {

struct TiffSource {
    const Bytes* file;
    uint64_t pos;
};

tmsize_t on_read(thandle_t h, void* out, tmsize_t n) {
    TiffSource* s = static_cast<TiffSource*>(h);
    if (n < 0 || s->pos > s->file->size()) return 0;
    const uint64_t count = std::min<uint64_t>(uint64_t(n), s->file->size() - s->pos);
    std::memcpy(out, s->file->data() + s->pos, size_t(count));
    s->pos += count;
    return tmsize_t(count);
}

tmsize_t on_write(thandle_t, void*, tmsize_t) { return -1; }

toff_t on_seek(thandle_t h, toff_t offset, int whence) {
    TiffSource* s = static_cast<TiffSource*>(h);
    const uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->file->size() : 0;
    s->pos = base + offset;
    return s->pos;
}

int on_close(thandle_t) { return 0; }
toff_t on_size(thandle_t h) { return static_cast<TiffSource*>(h)->file->size(); }

int on_map(thandle_t h, void** base, toff_t* size) {
    TiffSource* s = static_cast<TiffSource*>(h);
    *base = const_cast<unsigned char*>(s->file->data());
    *size = s->file->size();
    return 1;
}

void on_unmap(thandle_t, void*, toff_t) {}

// libtiff's complaints would go to standard error; the reason given by the decoder is the one line.
int on_message(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t extra_count = 0;
    uint16_t* extra_types = nullptr;
};

Layout layout_of(TIFF* tif) {
    Layout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &l.extra_count, &l.extra_types);
    return l;
}

// Grey or RGB, optionally with one alpha sample, 8 or 16 bits, samples side by side: read as is.
bool reads_directly(TIFF* tif, const Layout& l) {
    const int colours = l.photometric == PHOTOMETRIC_MINISBLACK ? 1 : l.photometric == PHOTOMETRIC_RGB ? 3 : 0;
    if (colours == 0 || l.format != SAMPLEFORMAT_UINT || (l.bits != 8 && l.bits != 16)) return false;
    if (l.planar != PLANARCONFIG_CONTIG || l.samples < colours || l.samples > colours + 1) return false;
    if (l.samples != colours + l.extra_count) return false;
    return TIFFScanlineSize64(tif) == uint64_t(l.width) * l.samples * (l.bits / 8);
}

// An 8-bit palette index with an 8-bit alpha beside it: libtiff's RGBA interface drops that alpha.
bool is_palette_with_alpha(TIFF* tif, const Layout& l) {
    return l.photometric == PHOTOMETRIC_PALETTE && l.format == SAMPLEFORMAT_UINT && l.bits == 8 && l.samples == 2 &&
           l.extra_count == 1 && l.planar == PLANARCONFIG_CONTIG && TIFFScanlineSize64(tif) == uint64_t(l.width) * 2;
}

bool alpha_is_associated(const Layout& l) { return l.extra_count > 0 && l.extra_types[0] == EXTRASAMPLE_ASSOCALPHA; }

// Copies the part of a decoded block (strip or tile: block_width x block_rows) that lies in the picture.
void copy_block(const std::vector<unsigned char>& block, uint32_t block_width, uint32_t block_rows, uint32_t x0,
                uint32_t y0, cv::Mat* pixels) {
    const size_t pixel = pixels->elemSize();
    const uint32_t cols = std::min<uint32_t>(block_width, uint32_t(pixels->cols) - x0);
    const uint32_t rows = std::min<uint32_t>(block_rows, uint32_t(pixels->rows) - y0);
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(pixels->ptr<unsigned char>(int(y0 + y)) + x0 * pixel, block.data() + y * block_width * pixel,
                    cols * pixel);
}

int read_blocks(TIFF* tif, cv::Mat* pixels) {
    if (TIFFIsTiled(tif)) {
        uint32_t tile_width = 0, tile_rows = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_rows);
        if (tile_width == 0 || tile_rows == 0 ||
            TIFFTileSize64(tif) != uint64_t(tile_width) * tile_rows * pixels->elemSize())
            return -1;
        std::vector<unsigned char> tile(size_t(TIFFTileSize64(tif)));
        for (uint32_t y = 0; y < uint32_t(pixels->rows); y += tile_rows)
            for (uint32_t x = 0; x < uint32_t(pixels->cols); x += tile_width) {
                if (TIFFReadTile(tif, tile.data(), x, y, 0, 0) < 0) return -1;
                copy_block(tile, tile_width, tile_rows, x, y, pixels);
            }
        return 0;
    }
    uint32_t strip_rows = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &strip_rows);
    strip_rows = std::min<uint32_t>(std::max<uint32_t>(strip_rows, 1), uint32_t(pixels->rows));
    std::vector<unsigned char> strip(size_t(strip_rows) * pixels->cols * pixels->elemSize());
    for (uint32_t y = 0; y < uint32_t(pixels->rows); y += strip_rows) {
        const uint32_t rows = std::min<uint32_t>(strip_rows, uint32_t(pixels->rows) - y);
        const tmsize_t want = tmsize_t(size_t(rows) * pixels->cols * pixels->elemSize());
        if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), strip.data(), want) != want) return -1;
        copy_block(strip, uint32_t(pixels->cols), rows, 0, y, pixels);
    }
    return 0;
}

template <typename T>
void unpremultiply_typed(cv::Mat* pixels) {
    const int n = pixels->channels();
    const double full = double(cv::saturate_cast<T>(1e9));
    for (int y = 0; y < pixels->rows; ++y) {
        T* p = pixels->ptr<T>(y);
        for (int x = 0; x < pixels->cols; ++x, p += n) {
            const double a = p[n - 1];
            if (a == 0 || a == full) continue;
            for (int c = 0; c < n - 1; ++c) p[c] = cv::saturate_cast<T>(p[c] * full / a);
        }
    }
}

void unpremultiply(cv::Mat* pixels) {
    if (pixels->depth() == CV_8U)
        unpremultiply_typed<uint8_t>(pixels);
    else
        unpremultiply_typed<uint16_t>(pixels);
}

int read_direct(TIFF* tif, const Layout& l, cv::Mat* pixels) {
    const int depth = l.bits == 8 ? CV_8U : CV_16U;
    *pixels = cv::Mat(int(l.height), int(l.width), CV_MAKETYPE(depth, l.samples));
    if (read_blocks(tif, pixels) != 0) return -1;
    if (l.samples == 3) cv::cvtColor(*pixels, *pixels, cv::COLOR_RGB2BGR);
    if (l.samples == 4) cv::cvtColor(*pixels, *pixels, cv::COLOR_RGBA2BGRA);
    if (alpha_is_associated(l)) unpremultiply(pixels);
    return 0;
}

int read_palette_with_alpha(TIFF* tif, const Layout& l, cv::Mat* pixels) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) return -1;
    // Entries are 16-bit; some writers store 8-bit values, which libtiff's own reader accepts too.
    int shift = 0;
    for (int i = 0; i < 256 && shift == 0; ++i) shift = red[i] > 255 || green[i] > 255 || blue[i] > 255 ? 8 : 0;
    cv::Mat samples(int(l.height), int(l.width), CV_8UC2);
    if (read_blocks(tif, &samples) != 0) return -1;
    *pixels = cv::Mat(samples.size(), CV_8UC4);
    for (int y = 0; y < samples.rows; ++y) {
        const cv::Vec2b* in = samples.ptr<cv::Vec2b>(y);
        cv::Vec4b* out = pixels->ptr<cv::Vec4b>(y);
        for (int x = 0; x < samples.cols; ++x) {
            const int i = in[x][0];
            out[x] =
                cv::Vec4b(uint8_t(blue[i] >> shift), uint8_t(green[i] >> shift), uint8_t(red[i] >> shift), in[x][1]);
        }
    }
    return 0;
}

// The RGBA interface turns the picture by flips only; asking for the orientation that shares the
// file's flips leaves the pixels as stored, and the common step turns them.
uint16_t same_flips(uint16_t orientation) {
    return orientation >= 5 && orientation <= 8 ? uint16_t(orientation - 4) : orientation;
}

int read_rgba(TIFF* tif, const Layout& l, cv::Mat* pixels) {
    char message[1024] = {};
    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, tif, 1, message)) return -1;
    img.req_orientation = same_flips(l.orientation);
    cv::Mat rgba(int(l.height), int(l.width), CV_8UC4);
    const int ok = TIFFRGBAImageGet(&img, rgba.ptr<uint32_t>(), l.width, l.height);
    const bool alpha = img.alpha != 0;
    TIFFRGBAImageEnd(&img);
    if (!ok) return -1;
    // Each pixel is a 32-bit word with red in its low byte: R, G, B, A in memory on this machine.
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    if (alpha) unpremultiply(&rgba);
    if (grey && alpha) {
        *pixels = cv::Mat(rgba.size(), CV_8UC2);
        const int from_to[] = {0, 0, 3, 1};
        cv::mixChannels(&rgba, 1, pixels, 1, from_to, 2);
    } else if (grey) {
        cv::extractChannel(rgba, *pixels, 0);
    } else {
        cv::cvtColor(rgba, *pixels, alpha ? cv::COLOR_RGBA2BGRA : cv::COLOR_RGBA2BGR);
    }
    return 0;
}

void take_icc(TIFF* tif, DecodedImage* image) {
    uint32_t size = 0;
    void* profile = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &profile) && profile != nullptr) {
        const unsigned char* p = static_cast<const unsigned char*>(profile);
        image->icc.assign(p, p + size);
    }
}

uint64_t round_up(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }

// The widest or tallest tile writers make (libtiff's tools and the usual libraries cap theirs at 4096).
const uint64_t most_tile_side = 4096;

// Every reader (ours, libtiff's RGBA interface, the library's codec) makes room for a whole strip or tile before it
// reads one, sized by the file's tags alone: a 300-byte file claiming 65520 x 65520 tiles for a picture of one
// pixel took gigabytes. Tiles come in steps of 16 and may pass the picture's edge: a small picture in 512 x 512
// tiles is a real file, but no writer makes a tile side above 4096, nor a block larger than its pixels need. A
// YCbCr picture's chroma is stored for whole blocks of its subsampling (2 x 2 for most), which may pass the edge.
bool blocks_fit(TIFF* tif, const Layout& l, size_t max_pixels) {
    const uint64_t bits_per_pixel = uint64_t(l.bits) * l.samples;
    if (l.bits == 0 || l.bits > 64 || l.samples == 0 || bits_per_pixel > 8 * 64) return false;
    uint64_t block_width = l.width, block_rows = l.height, block_bytes = 0;
    if (TIFFIsTiled(tif)) {
        uint32_t tile_width = 0, tile_rows = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_rows);
        if (tile_width == 0 || tile_rows == 0) return false;
        if (tile_width > std::max<uint64_t>(round_up(l.width, 16), most_tile_side) ||
            tile_rows > std::max<uint64_t>(round_up(l.height, 16), most_tile_side))
            return false;
        block_width = tile_width;
        block_rows = tile_rows;
        block_bytes = TIFFTileSize64(tif);
    } else {
        block_bytes = TIFFStripSize64(tif);  // libtiff counts no more rows than the picture has
    }
    if (l.photometric == PHOTOMETRIC_YCBCR) {
        uint16_t across = 1, down = 1;
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
        block_width = round_up(block_width, std::max<uint16_t>(across, 1));
        block_rows = round_up(block_rows, std::max<uint16_t>(down, 1));
    }
    const uint64_t most_bytes = round_up(block_width * bits_per_pixel, 8) / 8 * block_rows;
    return block_bytes > 0 && block_bytes <= most_bytes &&
           double(block_width) * double(block_rows) <= double(max_pixels);
}

// 1 when the file is a TIFF that only the library's codec can read (floating-point or signed samples).
int read_tiff(TIFF* tif, const SizeLimit& limit, DecodedImage* image, std::string* reason) {
    const Layout l = layout_of(tif);
    if (l.width == 0 || l.height == 0) {
        *reason = "not a readable TIFF image";
        return decode_failed;
    }
    const int size_status = check_decoded_size(limit, l.width, l.height, reason);
    if (size_status != decode_ok) return size_status;
    if (!blocks_fit(tif, l, limit.max_pixels)) {
        *reason = "the TIFF file is damaged (its strips or tiles do not fit the picture)";
        return -1;
    }
    take_icc(tif, image);  // kept for the library's codec too
    char message[1024];
    const bool direct = reads_directly(tif, l), palette_alpha = is_palette_with_alpha(tif, l);
    if (!direct && !palette_alpha && (l.format != SAMPLEFORMAT_UINT || !TIFFRGBAImageOK(tif, message))) return 1;
    cv::Mat pixels;
    const int status = direct          ? read_direct(tif, l, &pixels)
                       : palette_alpha ? read_palette_with_alpha(tif, l, &pixels)
                                       : read_rgba(tif, l, &pixels);
    if (status != 0) {
        *reason = "the TIFF file is damaged or cut short";
        return -1;
    }
    image->pixels = pixels;
    image->orientation = l.orientation >= 1 && l.orientation <= 8 ? l.orientation : 1;
    return 0;
}

}  // namespace

int decode_tiff(const Bytes& file, const SizeLimit& limit, DecodedImage* image, std::string* reason) {
    TiffSource source = {&file, 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        *reason = "not enough memory";
        return -1;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_message, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_message, nullptr);
    // No buffer of the library's may be larger than the largest picture taken (4 samples of 16 bits):
    // a crafted header cannot claim gigabytes for a small picture.
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options, tmsize_t(std::min<double>(double(limit.max_pixels) * 8, double(INT64_MAX / 2))));
    TIFF* tif = TIFFClientOpenExt("input", "r", &source, on_read, on_write, on_seek, on_close, on_size, on_map,
                                  on_unmap, options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) {
        *reason = "not a readable TIFF image";
        return -1;
    }
    int status = -1;
    try {
        status = read_tiff(tif, limit, image, reason);
    } catch (const cv::Exception&) {
        *reason = "not enough memory";
    } catch (const std::bad_alloc&) {
        *reason = "not enough memory";
    }
    TIFFClose(tif);
    return status;
}
