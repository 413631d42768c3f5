// Decodes a PNG file from memory with libpng, keeping 16-bit samples, transparency and metadata.
//
// Every kind of PNG comes out as grey, grey+alpha, BGR or BGRA: palettes are expanded, grey of
// fewer than 8 bits is widened, and a tRNS chunk (the one transparent grey or RGB value, or the
// palette's alpha) becomes an alpha channel, for grey pictures as for the others.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "upscaler/image/image_decode.h"

namespace {

const png_alloc_size_t max_chunk_bytes = 16 * 1024 * 1024;

struct PngSource {
    const Bytes* file;
    size_t pos;
    size_t max_alloc;
    const SizeLimit* limit;
    int status;  // decode_too_large once the limit refused the picture
    char message[200];
};

// libpng makes room for some chunks (eXIf among them) as large as their header claims, before
// reading them; no block larger than the largest picture taken (4 samples of 16 bits) is given.
png_voidp on_malloc(png_structp png, png_alloc_size_t size) {
    const PngSource* s = static_cast<const PngSource*>(png_get_mem_ptr(png));
    return size <= s->max_alloc ? std::malloc(size) : nullptr;
}

void on_free(png_structp, png_voidp block) { std::free(block); }

void on_read(png_structp png, png_bytep out, png_size_t n) {
    PngSource* s = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > s->file->size() - s->pos) png_error(png, "the file is cut short");
    std::memcpy(out, s->file->data() + s->pos, n);
    s->pos += n;
}

void on_error(png_structp png, png_const_charp message) {
    PngSource* s = static_cast<PngSource*>(png_get_error_ptr(png));
    if (s->status != decode_too_large) std::snprintf(s->message, sizeof s->message, "%s", message);
    png_longjmp(png, 1);
}

// The size test, its words kept where the error handler keeps libpng's: no object with a destructor may live in
// read_all, which libpng leaves by longjmp.
bool size_refused(PngSource* s, png_uint_32 width, png_uint_32 height) {
    std::string words;
    s->status = check_decoded_size(*s->limit, width, height, &words);
    std::snprintf(s->message, sizeof s->message, "%s", words.c_str());
    return s->status != decode_ok;
}

void on_warning(png_structp, png_const_charp) {}

// Asks libpng for 8- or 16-bit grey, grey+alpha, BGR or BGRA in host (little-endian) order.
void request_layout(png_structp png, png_infop info) {
    const int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0 && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (png_get_bit_depth(png, info) == 16) png_set_swap(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

void take_metadata(png_structp png, png_infop info, DecodedImage* image) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profile_size = 0;
    if (image->icc.empty() && png_get_iCCP(png, info, &name, &compression, &profile, &profile_size) &&
        profile != nullptr)
        image->icc.assign(profile, profile + profile_size);
    png_uint_32 exif_size = 0;
    png_bytep exif = nullptr;
    if (image->exif.empty() && png_get_eXIf_1(png, info, &exif_size, &exif) && exif != nullptr)
        image->exif.assign(exif, exif + exif_size);
}

// Only plain locals here: libpng's errors come back by longjmp. The rows go to *pixels.
int read_all(png_structp png, png_infop info, png_infop end, PngSource* source, cv::Mat* pixels,
             std::vector<png_bytep>* rows, DecodedImage* image) {
    if (setjmp(png_jmpbuf(png))) return -1;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (size_refused(source, width, height)) png_error(png, "refused for its size");
    take_metadata(png, info, image);
    request_layout(png, info);
    const int channels = png_get_channels(png, info);
    const int depth = png_get_bit_depth(png, info) == 16 ? CV_16U : CV_8U;
    if (channels < 1 || channels > 4) png_error(png, "unexpected channel count");
    pixels->create(int(height), int(width), CV_MAKETYPE(depth, channels));
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = pixels->ptr<png_byte>(int(y));
    png_read_image(png, rows->data());
    png_read_end(png, end);
    take_metadata(png, end, image);
    return 0;
}

}  // namespace

int decode_png(const Bytes& file, const SizeLimit& limit, DecodedImage* image, std::string* reason) {
    PngSource source = {&file,  0,         size_t(std::min<double>(double(limit.max_pixels) * 8, double(SIZE_MAX / 2))),
                        &limit, decode_ok, {}};
    png_structp png =
        png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning, &source, on_malloc, on_free);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    png_infop end = info != nullptr ? png_create_info_struct(png) : nullptr;
    if (end == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        *reason = "not enough memory";
        return -1;
    }
    png_set_read_fn(png, &source, on_read);
    // The library's own cap of a million pixels a side is lifted; max_pixels is the limit.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    // Profiles and EXIF blocks are kilobytes; a chunk claiming more is dropped before room is made.
    png_set_chunk_malloc_max(png, max_chunk_bytes);
    cv::Mat pixels;
    std::vector<png_bytep> rows;
    int status = -1;
    try {
        status = read_all(png, info, end, &source, &pixels, &rows, image);
    } catch (const cv::Exception&) {
        std::snprintf(source.message, sizeof source.message, "not enough memory");
    }
    png_destroy_read_struct(&png, &info, &end);
    if (source.status == decode_too_large) {
        *reason = source.message;
        return decode_too_large;
    }
    if (status != 0) {
        *reason = std::string("not a readable PNG image (") + (source.message[0] ? source.message : "damaged") + ")";
        return -1;
    }
    image->pixels = pixels;
    return 0;
}
