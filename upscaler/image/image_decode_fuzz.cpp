// Fuzzes the decoders (and the metadata they take out) with arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <string>

#include "upscaler/image/exif_orientation.h"
#include "upscaler/image/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes file(data, data + size);
    DecodedImage image;
    std::string reason;
    // A small cap keeps crafted huge canvases within the fuzzer's memory limit.
    SizeLimit limit;
    limit.max_pixels = size_t(1) << 20;
    if (decode_image(file, limit, &image, &reason) != decode_ok) return 0;
    if (image.pixels.empty() || image.orientation < 1 || image.orientation > 8) __builtin_trap();
    if (apply_exif_orientation(&image.pixels, image.orientation) != 0) __builtin_trap();
    exif_set_upright(&image.exif);
    return 0;
}
