// Reads and resets the orientation in an EXIF block, and turns an image upright by it.
//
// EXIF data is a small TIFF structure:
//   byte order   2 bytes  "II" little-endian or "MM" big-endian; every later integer uses it
//   magic        2 bytes  42
//   IFD0 offset  4 bytes  from the start of the structure
//   IFD0         count (2 bytes), then count entries of 12 bytes:
//                tag (2), type (2), value count (4), value or value offset (4)
// Orientation is tag 0x0112, type SHORT (3), count 1; its value sits in the first 2 bytes of the
// value field. The decoders take the block out of its container (JPEG APP1, PNG eXIf, WebP EXIF).
#include "upscaler/image/exif_orientation.h"

#include <cstdint>
#include <cstring>
#include <opencv2/core.hpp>

namespace {

const uint16_t orientation_tag = 0x0112;
const uint16_t type_short = 3;
const size_t prefix_size = 6;  // "Exif\0\0"

uint32_t get_u16(const unsigned char* p, bool big) { return big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]); }

uint32_t get_u32(const unsigned char* p, bool big) {
    return big ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
               : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

// Where the orientation's value lies in the block, or 0 when it has none of the right form.
// Every read is checked against the block's end.
size_t orientation_value_offset(const std::vector<unsigned char>& exif, bool* big) {
    size_t base = 0;
    if (exif.size() >= prefix_size && std::memcmp(exif.data(), "Exif\0\0", prefix_size) == 0) base = prefix_size;
    const size_t size = exif.size() - base;
    const unsigned char* t = exif.data() + base;
    if (size < 8) return 0;
    if (t[0] == 'I' && t[1] == 'I')
        *big = false;
    else if (t[0] == 'M' && t[1] == 'M')
        *big = true;
    else
        return 0;
    if (get_u16(t + 2, *big) != 42) return 0;
    const uint64_t ifd = get_u32(t + 4, *big);
    if (ifd > size || size - ifd < 2) return 0;
    const uint32_t count = get_u16(t + ifd, *big);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = ifd + 2 + 12ull * i;
        if (entry > size || size - entry < 12) return 0;
        const unsigned char* e = t + entry;
        if (get_u16(e, *big) != orientation_tag) continue;
        if (get_u16(e + 2, *big) != type_short || get_u32(e + 4, *big) != 1) return 0;
        return base + size_t(entry) + 8;
    }
    return 0;
}

}  // namespace

int exif_orientation(const std::vector<unsigned char>& exif) {
    bool big = false;
    const size_t at = orientation_value_offset(exif, &big);
    if (at == 0) return 1;
    const uint32_t value = get_u16(exif.data() + at, big);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

void exif_set_upright(std::vector<unsigned char>* exif) {
    bool big = false;
    const size_t at = orientation_value_offset(*exif, &big);
    if (at == 0) return;
    (*exif)[at] = big ? 0 : 1;
    (*exif)[at + 1] = big ? 1 : 0;
}

int apply_exif_orientation(cv::Mat* image, int orientation) {
    if (orientation < 2 || orientation > 8) return 0;
    try {
        // Separate source and destination: the library transposes in place only square images.
        cv::Mat upright;
        switch (orientation) {
            case 2: cv::flip(*image, upright, 1); break;
            case 3: cv::rotate(*image, upright, cv::ROTATE_180); break;
            case 4: cv::flip(*image, upright, 0); break;
            case 5: cv::transpose(*image, upright); break;
            case 6: cv::rotate(*image, upright, cv::ROTATE_90_CLOCKWISE); break;
            case 7:
                cv::transpose(*image, upright);
                cv::flip(upright, upright, -1);
                break;
            default: cv::rotate(*image, upright, cv::ROTATE_90_COUNTERCLOCKWISE); break;
        }
        *image = upright;
    } catch (const cv::Exception&) {
        return -1;
    }
    return 0;
}
