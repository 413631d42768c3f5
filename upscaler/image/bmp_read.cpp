// Decodes a BMP file from memory: every header Windows and OS/2 write (OS/2's 12-byte core header, whose palette
// entries are 3 bytes, its 16- to 64-byte 2.x header, Windows' 40-byte header and its V2 to V5 successors), 1 to 8
// bits through a palette, stored plain or run-length coded, 16 and 32 bits through bit fields (the 5-5-5 and 8-8-8
// layouts by default, or the masks the file gives, alpha among them) and 24 bits as BGR.
//
// The picture comes out grey when its palette holds only greys, BGRA when the file gives an alpha mask and some
// pixel has alpha, BGR otherwise; its rows top to bottom whichever way the file stores them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "upscaler/image/image_decode.h"

namespace {

enum Compression { bmp_rgb = 0, bmp_rle8 = 1, bmp_rle4 = 2, bmp_bitfields = 3, bmp_alphabitfields = 6 };

const uint32_t file_header_bytes = 14;
const uint32_t core_header_bytes = 12;
// Windows' own header sizes; any other from 16 to 64 is OS/2 2.x's, whose compressions 3 and 4 are Huffman coding
// and 24-bit runs rather than bit fields.
const uint32_t windows_header_sizes[] = {40, 52, 56, 108, 124};
const uint32_t embedded_profile = 0x4D424544;  // 'MBED', a V5 header's colour space when it carries an ICC profile

struct Layout {
    uint32_t header = 0;  // the info header's size
    int64_t width = 0, height = 0;
    bool top_down = false;
    uint32_t bits = 0, compression = bmp_rgb;
    uint32_t masks[4] = {};  // red, green, blue, alpha
    uint64_t palette_at = 0, pixels_at = 0;
    uint32_t entry_bytes = 4, colours_used = 0;
};

uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

bool is_windows_header(uint32_t size) {
    return std::find(std::begin(windows_header_sizes), std::end(windows_header_sizes), size) !=
           std::end(windows_header_sizes);
}

// The masks the bit fields come through: the file's own (inside a V2 or later header, or after a 40-byte one: file
// offset 54 either way), or the defaults of plain 16 and 32 bits.
void take_masks(const Bytes& f, Layout* l) {
    const bool fields = l->compression == bmp_bitfields || l->compression == bmp_alphabitfields;
    if (!fields) {
        const uint32_t five[4] = {0x7C00, 0x03E0, 0x001F, 0}, eight[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0};
        std::memcpy(l->masks, l->bits == 16 ? five : eight, sizeof l->masks);
        return;
    }
    const bool alpha = l->header >= 56 || l->compression == bmp_alphabitfields;
    for (int i = 0; i < (alpha ? 4 : 3); ++i) l->masks[i] = le32(f.data() + 54 + 4 * i);
}

int read_layout(const Bytes& f, Layout* l, std::string* reason) {
    *reason = "not a readable BMP image";
    if (f.size() < file_header_bytes + 4) return decode_failed;
    l->header = le32(f.data() + 14);
    l->pixels_at = le32(f.data() + 10);
    if (l->header != core_header_bytes && l->header < 16) return decode_failed;
    if (f.size() < uint64_t(file_header_bytes) + l->header) {
        *reason = "the BMP file is cut short";
        return decode_failed;
    }
    const unsigned char* h = f.data() + file_header_bytes;
    if (l->header == core_header_bytes) {
        l->width = le16(h + 4);
        l->height = le16(h + 6);
        l->bits = le16(h + 10);
        l->entry_bytes = 3;
    } else {
        l->width = int32_t(le32(h + 4));
        l->height = int32_t(le32(h + 8));
        l->bits = le16(h + 14);
        l->compression = l->header >= 20 ? le32(h + 16) : uint32_t(bmp_rgb);
        l->colours_used = l->header >= 36 ? le32(h + 32) : 0;
    }
    if (l->height < 0) {
        l->top_down = true;
        l->height = -l->height;
    }
    if (l->width <= 0 || l->height == 0) return decode_failed;
    const bool os2 = l->header > core_header_bytes && l->header <= 64 && !is_windows_header(l->header);
    const uint32_t c = l->compression, b = l->bits;
    const bool known = (c == bmp_rgb && (b == 1 || b == 2 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32)) ||
                       (c == bmp_rle8 && b == 8) || (c == bmp_rle4 && b == 4) ||
                       (!os2 && (c == bmp_bitfields || c == bmp_alphabitfields) && (b == 16 || b == 32));
    if (!known) {
        *reason = "a BMP of a compression or depth that is not read";
        return decode_failed;
    }
    l->palette_at = uint64_t(file_header_bytes) + l->header;
    if (l->header == 40 && c == bmp_bitfields) l->palette_at += 12;
    if (l->header == 40 && c == bmp_alphabitfields) l->palette_at += 16;
    if (l->palette_at > f.size() || l->pixels_at < l->palette_at || l->pixels_at > f.size()) {
        *reason = "the BMP file is damaged or cut short";
        return decode_failed;
    }
    if (b == 16 || b == 32) take_masks(f, l);
    return decode_ok;
}

// The palette as BGR, as many entries as the file keeps before its pixels; an index past it is black.
std::vector<cv::Vec3b> palette_of(const Bytes& f, const Layout& l) {
    const uint32_t most = 1u << l.bits;
    const uint64_t room = (l.pixels_at - l.palette_at) / l.entry_bytes;
    const uint64_t stored = std::min<uint64_t>(l.colours_used != 0 ? std::min(l.colours_used, most) : most, room);
    std::vector<cv::Vec3b> palette(most, cv::Vec3b(0, 0, 0));
    for (uint64_t i = 0; i < stored; ++i) {
        const unsigned char* e = f.data() + l.palette_at + i * l.entry_bytes;
        palette[i] = cv::Vec3b(e[0], e[1], e[2]);
    }
    return palette;
}

bool all_grey(const std::vector<cv::Vec3b>& palette) {
    for (const cv::Vec3b& c : palette)
        if (c[0] != c[1] || c[1] != c[2]) return false;
    return true;
}

int row_of(const Layout& l, int64_t stored_row) { return int(l.top_down ? stored_row : l.height - 1 - stored_row); }

void put_index(cv::Mat* out, int y, int x, unsigned index, const std::vector<cv::Vec3b>& palette) {
    const cv::Vec3b& c = palette[index];
    if (out->channels() == 1)
        out->ptr<uint8_t>(y)[x] = c[0];
    else
        out->ptr<cv::Vec3b>(y)[x] = c;
}

// 1 to 8 bits a pixel, stored plain: rows padded to 4 bytes, the first pixel in the highest bits.
void read_indices(const Bytes& f, const Layout& l, const std::vector<cv::Vec3b>& palette, cv::Mat* out) {
    const uint64_t stride = (uint64_t(l.width) * l.bits + 31) / 32 * 4;
    const unsigned mask = (1u << l.bits) - 1;
    for (int64_t r = 0; r < l.height; ++r) {
        const unsigned char* row = f.data() + l.pixels_at + r * stride;
        const int y = row_of(l, r);
        for (int64_t x = 0; x < l.width; ++x) {
            const uint64_t bit = uint64_t(x) * l.bits;
            const unsigned index = (row[bit / 8] >> (8 - l.bits - bit % 8)) & mask;
            put_index(out, y, int(x), index, palette);
        }
    }
}

// Run-length coded 4 or 8 bits: pairs of a count and the index (or two indices) it repeats, or an escape (0 then
// 0 end of row, 1 end of picture, 2 a jump right and up, n a literal run of n). Pixels no run reaches keep the
// first palette entry. Data that ends before the picture's last row is a file cut short.
int read_runs(const Bytes& f, const Layout& l, const std::vector<cv::Vec3b>& palette, cv::Mat* out) {
    const bool four = l.compression == bmp_rle4;
    *out = cv::Scalar(palette[0][0], palette[0][1], palette[0][2]);
    size_t at = size_t(l.pixels_at);
    int64_t x = 0, r = 0;
    auto put = [&](unsigned index) {
        if (x < l.width && r < l.height) put_index(out, row_of(l, r), int(x), index, palette);
        ++x;
    };
    while (r < l.height) {
        if (at + 2 > f.size()) return decode_failed;
        const unsigned count = f[at], value = f[at + 1];
        at += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
        } else if (value == 0) {
            x = 0;
            ++r;
        } else if (value == 1) {
            return decode_ok;
        } else if (value == 2) {
            if (at + 2 > f.size()) return decode_failed;
            x += f[at];
            r += f[at + 1];
            at += 2;
        } else {
            const size_t bytes = four ? (value + 1) / 2 : value;
            if (at + bytes > f.size()) return decode_failed;
            for (unsigned i = 0; i < value; ++i)
                put(four ? (i % 2 == 0 ? f[at + i / 2] >> 4 : f[at + i / 2] & 15) : f[at + i]);
            at += (bytes + 1) / 2 * 2;  // literal runs keep to 16-bit steps
        }
    }
    return decode_ok;
}

// One bit field's value scaled to 8 bits: 5 bits of 31 become 255, not 248.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t most = 0;
};

Field field_of(uint32_t mask) {
    Field f;
    f.mask = mask;
    if (mask == 0) return f;
    while (((mask >> f.shift) & 1) == 0) ++f.shift;
    f.most = mask >> f.shift;
    return f;
}

uint8_t field_value(const Field& f, uint32_t pixel) {
    if (f.most == 0) return 0;
    const uint64_t v = (pixel & f.mask) >> f.shift;
    return uint8_t((v * 255 + f.most / 2) / f.most);
}

// 16 and 32 bits through masks; 24 bits as stored. *alpha_seen tells whether any pixel had alpha.
void read_direct(const Bytes& f, const Layout& l, cv::Mat* out, bool* alpha_seen) {
    const uint64_t stride = (uint64_t(l.width) * l.bits + 31) / 32 * 4;
    const Field red = field_of(l.masks[0]), green = field_of(l.masks[1]), blue = field_of(l.masks[2]),
                alpha = field_of(l.masks[3]);
    *alpha_seen = false;
    for (int64_t r = 0; r < l.height; ++r) {
        const unsigned char* row = f.data() + l.pixels_at + r * stride;
        const int y = row_of(l, r);
        if (l.bits == 24) {
            std::memcpy(out->ptr<uint8_t>(y), row, size_t(l.width) * 3);
            continue;
        }
        for (int64_t x = 0; x < l.width; ++x) {
            const uint32_t pixel = l.bits == 16 ? le16(row + 2 * x) : le32(row + 4 * x);
            const cv::Vec3b bgr(field_value(blue, pixel), field_value(green, pixel), field_value(red, pixel));
            if (out->channels() == 3) {
                out->ptr<cv::Vec3b>(y)[x] = bgr;
                continue;
            }
            const uint8_t a = field_value(alpha, pixel);
            *alpha_seen = *alpha_seen || a != 0;
            out->ptr<cv::Vec4b>(y)[x] = cv::Vec4b(bgr[0], bgr[1], bgr[2], a);
        }
    }
}

bool plain_pixels_fit(const Bytes& f, const Layout& l) {
    const uint64_t stride = (uint64_t(l.width) * l.bits + 31) / 32 * 4;
    const uint64_t last_row = (uint64_t(l.width) * l.bits + 7) / 8;  // the last row may lack its padding
    return l.pixels_at + stride * uint64_t(l.height - 1) + last_row <= f.size();
}

// A V5 header's embedded profile, placed by an offset from the header's start.
void take_icc(const Bytes& f, const Layout& l, DecodedImage* image) {
    if (l.header < 124) return;
    const unsigned char* h = f.data() + file_header_bytes;
    if (le32(h + 56) != embedded_profile) return;
    const uint64_t at = uint64_t(file_header_bytes) + le32(h + 112), size = le32(h + 116);
    if (size > 0 && at + size <= f.size()) image->icc.assign(f.begin() + long(at), f.begin() + long(at + size));
}

}  // namespace

int decode_bmp(const Bytes& file, const SizeLimit& limit, DecodedImage* image, std::string* reason) {
    Layout l;
    if (read_layout(file, &l, reason) != decode_ok) return decode_failed;
    const int size_status = check_decoded_size(limit, l.width, l.height, reason);
    if (size_status != decode_ok) return size_status;
    const bool runs = l.compression == bmp_rle8 || l.compression == bmp_rle4;
    if (!runs && !plain_pixels_fit(file, l)) {
        *reason = "the BMP file is cut short";
        return decode_failed;
    }
    try {
        cv::Mat pixels;
        if (l.bits <= 8) {
            const std::vector<cv::Vec3b> palette = palette_of(file, l);
            pixels.create(int(l.height), int(l.width), all_grey(palette) ? CV_8UC1 : CV_8UC3);
            if (!runs)
                read_indices(file, l, palette, &pixels);
            else if (read_runs(file, l, palette, &pixels) != decode_ok) {
                *reason = "the BMP file is cut short";
                return decode_failed;
            }
        } else {
            pixels.create(int(l.height), int(l.width), l.masks[3] != 0 ? CV_8UC4 : CV_8UC3);
            bool alpha_seen = false;
            read_direct(file, l, &pixels, &alpha_seen);
            // Writers that give an alpha mask and leave every alpha 0 mean an opaque picture, not an invisible one.
            if (pixels.channels() == 4 && !alpha_seen) cv::cvtColor(pixels, pixels, cv::COLOR_BGRA2BGR);
        }
        take_icc(file, l, image);
        image->pixels = pixels;
    } catch (const cv::Exception&) {
        *reason = "not enough memory";
        return decode_failed;
    }
    return decode_ok;
}
