// Decodes an image file held in memory: its pixels as stored, its orientation, ICC profile and EXIF data.
//
// The kind is told by the file's signature; bytes of no kind listed are refused here, never guessed at.
// PNG, GIF and TIFF go through their own libraries here (the library's codecs lose grey
// transparency, refuse GIF and TIFFs of 2 or 4 bits), BMP through its reader here (the library's
// codec greys OS/2 pictures and refuses bit fields in V4 and V5 headers); JPEG and WebP pixels come
// from the library's codecs, their metadata from libjpeg and libwebp's demuxer.
#include "upscaler/image/image_decode.h"

#include <cstdint>
#include <cstring>

#include <opencv2/imgcodecs.hpp>

#include "upscaler/image/exif_orientation.h"

namespace {

enum Kind { kind_jpeg, kind_png, kind_gif, kind_tiff, kind_webp, kind_bmp, kind_other };

bool starts_with(const Bytes& file, const char* magic, size_t n, size_t at = 0) {
    return file.size() >= at + n && std::memcmp(file.data() + at, magic, n) == 0;
}

Kind kind_of(const Bytes& file) {
    if (starts_with(file, "\xFF\xD8\xFF", 3)) return kind_jpeg;
    if (starts_with(file, "\x89PNG\r\n\x1a\n", 8)) return kind_png;
    if (starts_with(file, "GIF87a", 6) || starts_with(file, "GIF89a", 6)) return kind_gif;
    if (starts_with(file, "II*\0", 4) || starts_with(file, "MM\0*", 4) || starts_with(file, "II+\0", 4) ||
        starts_with(file, "MM\0+", 4))
        return kind_tiff;
    if (starts_with(file, "RIFF", 4) && starts_with(file, "WEBP", 4, 8)) return kind_webp;
    if (starts_with(file, "BM", 2)) return kind_bmp;
    return kind_other;
}

const char* const not_readable = "not a readable JPEG, PNG, GIF, WebP, BMP or TIFF image";

const char* kind_words(Kind kind) {
    switch (kind) {
        case kind_jpeg: return "JPEG";
        case kind_png: return "PNG";
        case kind_gif: return "GIF";
        case kind_tiff: return "TIFF";
        case kind_webp: return "WebP";
        case kind_bmp: return "BMP";
        case kind_other: break;
    }
    return "known";
}

// Only bytes of a kind named above reach the library: it picks its decoder by the signature it finds, and among
// its decoders may be ones for formats we never offered (Debian's links GDCM, whose medical-image reader aborts the
// process on some 100-byte files).
// A file that has a kind's signature and still does not decode is named by its kind: it is that kind's file, damaged.
int library_decode(const Bytes& file, Kind kind, DecodedImage* image, std::string* reason) {
    try {
        image->pixels = cv::imdecode(file, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        image->pixels.release();
    }
    if (!image->pixels.empty()) return 0;
    *reason = std::string("not a readable ") + kind_words(kind) + " image";
    return -1;
}

}  // namespace

int check_decoded_size(const SizeLimit& limit, int64_t width, int64_t height, std::string* reason) {
    // A picture's sides are ints wherever it is held.
    if (double(width) * double(height) > double(limit.max_pixels) || width > INT32_MAX || height > INT32_MAX) {
        *reason = "the image is too large";
        return decode_too_large;
    }
    const char* refused = limit.refuses != nullptr ? limit.refuses(limit.context, width, height) : nullptr;
    if (refused == nullptr) return decode_ok;
    *reason = refused;
    return decode_too_large;
}

int decode_image(const Bytes& file, const SizeLimit& limit, DecodedImage* image, std::string* reason) {
    *image = DecodedImage();
    const Kind kind = kind_of(file);
    int status = 0;
    switch (kind) {
        case kind_jpeg:
            status = read_jpeg_checked(file, limit, image, reason);
            if (status == 0) status = library_decode(file, kind, image, reason);
            break;
        case kind_png: status = decode_png(file, limit, image, reason); break;
        case kind_gif: status = decode_gif(file, limit, image, reason); break;
        case kind_tiff:
            status = decode_tiff(file, limit, image, reason);
            // The library's TIFF codec turns its pictures upright itself.
            if (status == 1) status = library_decode(file, kind, image, reason);
            if (status == 0) image->exif = exif_of_tiff(file);
            break;
        case kind_webp:
            read_webp_metadata(file, image);
            status = decode_webp_animation(file, limit, image, reason);
            if (status == 1) status = library_decode(file, kind, image, reason);
            break;
        case kind_bmp: status = decode_bmp(file, limit, image, reason); break;
        case kind_other:
            *reason = not_readable;
            status = -1;
            break;
    }
    if (status != 0) {
        *image = DecodedImage();
        return status == decode_too_large ? decode_too_large : decode_failed;
    }
    // TIFF decoders give the Orientation tag; the other files keep it in their EXIF block.
    if (kind != kind_tiff) image->orientation = exif_orientation(image->exif);
    return 0;
}
