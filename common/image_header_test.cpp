// Header sizes from tiny fixtures of each format the up-scaler reads: the size where the header puts it, cut files
// and damage told apart from non-images, huge declared sizes kept, and a file never read past a few kilobytes.
#include "common/image_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The braces make a two-character string; with parentheses the same arguments would mean a count
// and a fill character. The casts keep only the low 16 bits of v, and be32 and le32 rely on that
// when they pass the whole value for its lower half: be32(0x12345678) is be16(0x1234) followed by
// be16(0x12345678), which yields 56 78.
std::string be16(uint32_t v) { return {char(v >> 8), char(v)}; }
std::string le16(uint32_t v) { return {char(v), char(v >> 8)}; }
std::string be32(uint32_t v) { return be16(v >> 16) + be16(v); }
std::string le32(uint32_t v) { return le16(v) + le16(v >> 16); }
std::string le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }
std::string be64(uint64_t v) { return be32(uint32_t(v >> 32)) + be32(uint32_t(v)); }

// The 13 is the IHDR data length: four bytes each of width and height, then five more. The
// checksum is a plain zero, so the fixture serves a header reader and not a decoder that verifies
// it. Width ends at byte 20, which is why cutting the file there leaves a width but no height.
std::string png(uint32_t w, uint32_t h) {
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
           std::string("\x08\x02\0\0\0", 5) + be32(0);
}

// A JPEG segment's length counts its own two bytes but not the marker, hence the + 2. The field is
// 16 bits wide, so a body may hold at most 65533 bytes; the EXIF body of 60006 gives 60008 and
// still fits.
std::string segment(unsigned char marker, const std::string& body) {
    return std::string{char(0xff), char(marker)} + be16(uint32_t(body.size() + 2)) + body;
}

// A JPEG's start, its metadata segments, then a frame header of the given kind.
std::string jpeg(unsigned char frame, uint32_t w, uint32_t h, const std::string& before = "") {
    // The frame header stores height before width, after one byte of sample precision. The text in
    // before is inserted raw, not wrapped in a segment, so a case can put whole segments there or
    // bare 0xff fill bytes that run into the next marker. Strings holding zero bytes are given
    // explicit lengths, since a plain literal would end at the first one.
    return std::string("\xff\xd8", 2) + segment(0xe0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14)) + before +
           segment(frame, "\x08" + be16(h) + be16(w) + std::string("\x01\x01\x11\x00", 4)) +
           segment(0xda, std::string("\x01\x01\x00\x00\x3f\x00", 6));
}

// Left and top matter as much as the size: the expected result on each axis is the larger of the
// screen and the frame's far edge. A 50x50 frame at (80, 90) on a 100x100 screen gives 80 + 50 =
// 130 by 90 + 50 = 140.
struct GifFrame {
    uint32_t left, top, width, height;
};

// A GIF's screen with a global colour table of two entries, the extensions given, then its first frame's descriptor
// and a pixel of data.
std::string gif(uint32_t w, uint32_t h, GifFrame frame, const std::string& extensions = "") {
    // The signature, screen and six-byte colour table take 19 bytes, so extensions start at byte
    // 19. Without extensions, a cut at 23 bytes keeps the comma and three bytes of the frame's
    // descriptor, which leaves a screen size but no complete frame.
    return "GIF89a" + le16(w) + le16(h) + std::string("\x80\0\0", 3) + std::string(6, '\x7f') + extensions + "," +
           le16(frame.left) + le16(frame.top) + le16(frame.width) + le16(frame.height) +
           std::string("\0\x02\x02\x44\x01\0;", 7);
}

// An extension of the given label whose data comes in sub-blocks of the given lengths.
std::string gif_extension(unsigned char label, const std::vector<int>& lengths) {
    std::string e = std::string("!") + char(label);
    // Each sub-block is one length byte and that many data bytes, so a length must lie between 1
    // and 255. A zero would read as the terminator that the return line adds, and end the
    // extension early.
    for (int n : lengths) e += char(n) + std::string(size_t(n), 'x');
    return e + std::string(1, '\0');
}

std::string bmp(int32_t w, int32_t h) {
    // The pixel offset 54 is the 14-byte file header plus the 40-byte info header. A negative
    // height, which marks rows stored top-down, is written as its two's complement: -500 becomes
    // 0xFFFFFE0C, and the reader must give back 500.
    return "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(uint32_t(w)) + le32(uint32_t(h)) + le16(1) + le16(24) +
           std::string(24, '\0');
}

std::string os2_bmp(uint32_t w, uint32_t h) {
    // The 12-byte info header is what tells this kind from the 40-byte one, and it has 16-bit
    // sides. Its pixel offset is 14 + 12 = 26.
    return "BM" + le32(0) + le32(0) + le32(26) + le32(12) + le16(w) + le16(h) + le16(1) + le16(24);
}

std::string riff(const std::string& chunk, const std::string& data) {
    // The outer length covers what follows it: four bytes of WEBP, eight of chunk name and chunk
    // length, then the data.
    return "RIFF" + le32(uint32_t(4 + 8 + data.size())) + "WEBP" + chunk + le32(uint32_t(data.size())) + data;
}
std::string webp_lossy(uint32_t w, uint32_t h) {
    // The sides follow a three-byte frame tag and the start code 9d 01 2a. Each is 14 bits with
    // two scaling bits above, so 0xc000 | 100 must read as 100. The lowest bit of the first tag
    // byte is clear for a key frame; the inter-frame case sets it by using 0x11.
    return riff("VP8 ", std::string("\x10\x02\x00\x9d\x01\x2a", 6) + le16(w) + le16(h) + std::string(8, '\0'));
}
std::string webp_lossless(uint32_t w, uint32_t h) {
    // Both sides are stored less one in 14 bits, width lowest; the shift binds tighter than the
    // OR. For 16383 by 3 that is 16382 | 2 << 14 = 0xBFFE, so the height's low bits share a byte
    // with the width's high bits.
    return riff("VP8L", "\x2f" + le32((w - 1) | (h - 1) << 14) + std::string(8, '\0'));
}
std::string webp_extended(uint32_t w, uint32_t h) {
    // Canvas sides are 24-bit, little-endian and stored less one, so the first three bytes of le32
    // are the ones to keep. The largest width, 16777216, is written as ff ff ff.
    std::string data = std::string("\x10\0\0\0", 4) + le32(w - 1).substr(0, 3) + le32(h - 1).substr(0, 3);
    return riff("VP8X", data);
}

// A TIFF whose one directory sits after a block of pixels, as many writers put it.
std::string tiff(bool big_endian, uint32_t w, uint32_t h, uint16_t type = 3) {
    auto u16 = [&](uint32_t v) { return big_endian ? be16(v) : le16(v); };
    auto u32 = [&](uint32_t v) { return big_endian ? be32(v) : le32(v); };
    auto entry = [&](uint32_t tag, uint32_t v) {
        // The value field is four bytes wide. A SHORT (type 3) sits at its start in either byte
        // order, so the padding always comes after it; a side above 65535 needs type 4, which
        // fills the field.
        return u16(tag) + u16(type) + u32(1) + (type == 3 ? u16(v) + u16(0) : u32(v));
    };
    std::string pixels(3000, '\x55');
    // The directory offset is 8 + 3000, past the pixels, so a reader has to seek to it. Each entry
    // takes 12 bytes: a cut at 3000 + 8 + 2 + 24 keeps the entry count and two entries, and loses
    // tag 257, the height.
    return std::string(big_endian ? "MM\0*" : "II*\0", 4) + u32(uint32_t(8 + pixels.size())) + pixels + u16(3) +
           entry(254, 0) + entry(256, w) + entry(257, h) + u32(0);
}

std::string big_tiff(bool big_endian, uint64_t w, uint64_t h) {
    auto u16 = [&](uint32_t v) { return big_endian ? be16(v) : le16(v); };
    auto u64 = [&](uint64_t v) { return big_endian ? be64(v) : le64(v); };
    auto entry = [&](uint32_t tag, uint64_t v) { return u16(tag) + u16(16) + u64(1) + u64(v); };
    // BigTIFF widens the offset, the entry count and each entry's count and value to eight bytes.
    // The 8 declares that offset size, and the directory begins right after the 16-byte header.
    // Type 16 is an unsigned 64-bit value, which lets a case declare a side of 2^40.
    return std::string(big_endian ? "MM\0+" : "II+\0", 4) + u16(8) + u16(0) + u64(16) + u64(2) + entry(256, w) +
           entry(257, h) + u64(0);
}

struct Case {
    // Names the mistake the case would expose, or the input itself, and is printed when an
    // expectation fails.
    const char* fault;
    std::string bytes;
    HeaderSize result;
    // Zero for every result other than header_size_read, matching the starting values in the loop,
    // so these cases also check that the outputs are left alone.
    int64_t width, height;
};

TEST(ImageHeader, SizesOfEachFormat) {
    const std::string big_exif = segment(0xe1, "Exif" + std::string(2, '\0') + std::string(60000, 'x'));
    // In the case claiming 65535 entries, be32(0x00100000) is a SHORT of 0x0010 followed by
    // padding, hence the width of 16. The reader must use the entries that are there rather than
    // reject the directory for its count.
    const std::vector<Case> cases = {
        {"PNG width and height swapped", png(640, 480), header_size_read, 640, 480},
        {"a baseline JPEG", jpeg(0xc0, 300, 200), header_size_read, 300, 200},
        {"a progressive JPEG (SOF2) not measured", jpeg(0xc2, 1200, 900), header_size_read, 1200, 900},
        {"an arithmetic-coded lossless JPEG (SOF15) not measured", jpeg(0xcf, 17, 19), header_size_read, 17, 19},
        {"a Huffman table (C4) taken for a frame header", jpeg(0xc1, 64, 48, segment(0xc4, std::string(30, '\x11'))),
         header_size_read, 64, 48},
        {"a JPEG whose frame header comes after a 60 KB EXIF block", jpeg(0xc0, 4000, 3000, big_exif), header_size_read,
         4000, 3000},
        {"fill bytes before a marker stop the walk", jpeg(0xc0, 8, 9, std::string("\xff\xff\xff", 3)), header_size_read,
         8, 9},
        {"a GIF's logical screen round a smaller frame", gif(320, 240, {5, 5, 10, 10}), header_size_read, 320, 240},
        {"a GIF frame past its 1x1 screen taken for the screen, which the up-scaler grows to it",
         gif(1, 1, {0, 0, 1200, 1000}), header_size_read, 1200, 1000},
        {"a GIF frame on a 0x0 screen left unmeasured", gif(0, 0, {0, 0, 1200, 1000}), header_size_read, 1200, 1000},
        {"a GIF frame placed past the screen's corner", gif(100, 100, {80, 90, 50, 50}), header_size_read, 130, 140},
        {"a GIF's frame not found past its colour table and extensions",
         gif(2, 2, {0, 0, 300, 200},
             gif_extension(0xf9, {4}) + gif_extension(0xfe, {255, 255, 3}) + gif_extension(0xff, {11, 3})),
         header_size_read, 300, 200},
        {"a bottom-up BMP", bmp(600, 500), header_size_read, 600, 500},
        {"a top-down BMP's negative height", bmp(600, -500), header_size_read, 600, 500},
        {"an OS/2 BMP's 16-bit sizes", os2_bmp(33, 44), header_size_read, 33, 44},
        {"a lossy WebP (VP8) refused as no image", webp_lossy(1024, 768), header_size_read, 1024, 768},
        {"a VP8 size's scaling bits taken for size", webp_lossy(0xc000 | 100, 0x4000 | 50), header_size_read, 100, 50},
        {"a lossless WebP (VP8L)", webp_lossless(16383, 3), header_size_read, 16383, 3},
        {"an extended WebP (VP8X) canvas", webp_extended(16777216, 2), header_size_read, 16777216, 2},
        {"a little-endian TIFF with its directory after the pixels", tiff(false, 700, 800), header_size_read, 700, 800},
        {"a big-endian TIFF", tiff(true, 700, 800), header_size_read, 700, 800},
        {"a TIFF's LONG sizes", tiff(true, 70000, 3, 4), header_size_read, 70000, 3},
        {"a little-endian BigTIFF", big_tiff(false, 5000, 6000), header_size_read, 5000, 6000},
        {"a big-endian BigTIFF", big_tiff(true, 5000, 6000), header_size_read, 5000, 6000},
        {"a binary PBM", "P4\n8 8\n" + std::string(8, '\0'), header_size_read, 8, 8},
        {"a PPM with a comment in its header", "P6\n# made by hand\n12 34\n255\n", header_size_read, 12, 34},
        {"a PAM", "P7\nWIDTH 5\nHEIGHT 6\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", header_size_read, 5, 6},

        // The largest sizes each format can declare stay exact: the large-image question needs them.
        {"a 65535-square JPEG", jpeg(0xc0, 65535, 65535), header_size_read, 65535, 65535},
        {"a 4-billion-pixel PNG", png(65536, 65536), header_size_read, 65536, 65536},
        {"a side above 2^31 overflows the area", png(0x80000000u, 2), header_size_unknown, 0, 0},
        {"a BigTIFF side of 2^40", big_tiff(false, 1ull << 40, 2), header_size_unknown, 0, 0},

        // Known formats whose size is not there: the caller converts, the up-scaler has the last word.
        {"a PNG cut inside IHDR", png(640, 480).substr(0, 20), header_size_unknown, 0, 0},
        {"a PNG whose first chunk is not IHDR", std::string("\x89PNG\r\n\x1a\n", 8) + be32(0) + "IEND" + be32(0),
         header_size_unknown, 0, 0},
        {"a JPEG cut before its frame header", jpeg(0xc0, 30, 20, big_exif).substr(0, 5000), header_size_unknown, 0, 0},
        {"a JPEG whose pixels start before a frame header", std::string("\xff\xd8", 2) + segment(0xda, "xx"),
         header_size_unknown, 0, 0},
        {"a JPEG whose height comes later (DNL)", jpeg(0xc0, 30, 0), header_size_unknown, 0, 0},
        {"a JPEG segment length below 2 loops for ever", std::string("\xff\xd8\xff\xe0\x00\x00", 6),
         header_size_unknown, 0, 0},
        {"a GIF cut after its signature", "GIF87a\x10", header_size_unknown, 0, 0},
        {"a GIF's screen taken for its size when the file ends before a frame",
         gif(320, 240, {0, 0, 9, 9}).substr(0, 23), header_size_unknown, 0, 0},
        {"a GIF whose trailer comes before any frame measured by its screen",
         "GIF89a" + le16(320) + le16(240) + std::string("\0\0\0;", 4), header_size_unknown, 0, 0},
        {"a GIF cut inside an extension", gif(3, 3, {0, 0, 3, 3}, gif_extension(0xfe, {200})).substr(0, 100),
         header_size_unknown, 0, 0},
        {"a GIF frame of width 0, which the up-scaler refuses", gif(10, 10, {0, 0, 0, 10}), header_size_unknown, 0, 0},
        {"a BMP with a 4-byte info header", "BM" + le32(0) + le32(0) + le32(54) + le32(4) + std::string(20, '\0'),
         header_size_unknown, 0, 0},
        {"a WebP of another chunk", riff("ALPH", std::string(20, '\0')), header_size_unknown, 0, 0},
        {"a VP8 inter frame has no size",
         riff("VP8 ", std::string("\x11\x02\x00\x9d\x01\x2a", 6) + std::string(12, '\x10')), header_size_unknown, 0, 0},
        {"a VP8L without its signature byte", riff("VP8L", std::string(13, '\x01')), header_size_unknown, 0, 0},
        {"a TIFF directory of no entries read as a table", std::string("MM\0*", 4) + be32(8) + be16(0) + be32(0),
         header_size_unknown, 0, 0},
        {"a TIFF directory past the end", std::string("II*\0", 4) + le32(99999), header_size_unknown, 0, 0},
        {"a TIFF directory at offset 0 reads the header as entries",
         std::string("II*\0", 4) + le32(0) + std::string(30, '\0'), header_size_unknown, 0, 0},
        {"a TIFF without ImageLength", tiff(false, 700, 800).substr(0, 3000 + 8 + 2 + 24), header_size_unknown, 0, 0},
        {"a TIFF claiming 65535 entries with 3 there",
         std::string("MM\0*", 4) + be32(8) + be16(65535) + be16(256) + be16(3) + be32(1) + be32(0x00100000) +
             be16(257) + be16(3) + be32(1) + be32(0x00200000),
         header_size_read, 16, 32},
        {"a PNM without numbers", "P5\n# only a comment\n", header_size_unknown, 0, 0},
        {"a PAM without ENDHDR", "P7\nWIDTH 5\nHEIGHT 6\n", header_size_unknown, 0, 0},

        // No format the up-scaler reads.
        {"an empty file", "", header_not_an_image, 0, 0},
        {"text", "not an image at all\n", header_not_an_image, 0, 0},
        {"a lone JPEG start", std::string("\xff\xd8", 2), header_not_an_image, 0, 0},
        {"a RIFF that is a WAVE", "RIFF" + le32(36) + "WAVEfmt " + std::string(20, '\0'), header_not_an_image, 0, 0},
        {"a P followed by a digit in text", "P1ease read me\n", header_not_an_image, 0, 0},
        {"garbage", std::string("\x00\x01\x02\x03\xfe\xff\x10\x20", 8), header_not_an_image, 0, 0},
    };
    for (const Case& c : cases) {
        int64_t w = 0, h = 0;
        const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(read_header_size_in_memory(data, c.bytes.size(), &w, &h), c.result) << c.fault;
        EXPECT_EQ(w, c.width) << c.fault;
        EXPECT_EQ(h, c.height) << c.fault;
    }
}

// Counts what the probe asks of its source, which fails at a chosen read.
struct CountingFile {
    std::string bytes;
    // Counted from zero. The default of -1 matches no read, so the source never fails.
    int fail_at_read = -1;
    int reads = 0;
    // Adds up the sizes requested, not the bytes delivered, so an oversized request counts in full
    // even at the end of the file.
    uint64_t bytes_asked = 0;
};

int64_t counting_read(void* context, uint64_t offset, unsigned char* out, size_t n) {
    auto& f = *static_cast<CountingFile*>(context);
    // The counter moves on even for the read that fails, so only that one read fails and a later
    // one would succeed.
    if (f.reads++ == f.fail_at_read) return -1;
    f.bytes_asked += n;
    // This must come before the subtraction below, which is unsigned and would wrap to a huge
    // count for an offset past the end.
    if (offset >= f.bytes.size()) return 0;
    size_t count = std::min<uint64_t>(n, f.bytes.size() - offset);
    std::copy_n(f.bytes.data() + offset, count, out);
    return int64_t(count);
}

TEST(ImageHeader, ReadsLittleAndReportsReadFailures) {
    struct BoundCase {
        const char* fault;
        std::string bytes;
        uint64_t most_bytes;
    };
    // A JPEG of thousands of tiny segments, and one TIFF directory claiming the largest count.
    std::string many_segments = std::string("\xff\xd8", 2);
    // Each segment is five bytes, about 100 KB in all, against a limit of 4096 bytes asked.
    for (int i = 0; i < 20000; ++i) many_segments += segment(0xe2, "x");
    // The limits bound work on hostile-sized inputs: the GIF's comment alone is 10,000 * 256 =
    // 2,560,000 bytes, while the reader may ask for 262,176.
    const std::vector<BoundCase> bounds = {
        {"a JPEG of 20,000 segments walked to its end", many_segments, 4096},
        {"a BigTIFF directory of 2^64-1 entries allocated whole",
         std::string("II+\0", 4) + le16(8) + le16(0) + le64(16) + le64(~0ull) + std::string(100, '\0'), 16384},
        {"a 1 MB PNM read whole", "P5\n" + std::string(1 << 20, ' '), 8192},
        {"a GIF of 10,000 comment sub-blocks walked to their end",
         gif(3, 3, {0, 0, 3, 3}, gif_extension(0xfe, std::vector<int>(10000, 255))), 64 * 4096 + 32},
    };
    for (const BoundCase& c : bounds) {
        CountingFile file{c.bytes};
        int64_t w = 0, h = 0;
        // The result is ignored here, since only the amount requested is under test.
        read_header_size(HeaderSource{&file, counting_read}, &w, &h);
        EXPECT_LE(file.bytes_asked, c.most_bytes) << c.fault;
    }
    // Failing at read 1 also requires the reader to make a second read on this small JPEG; if one
    // read were enough, the failure would never happen and the expectation would not hold.
    for (int fail_at : {0, 1}) {
        CountingFile file{jpeg(0xc0, 30, 20), fail_at};
        int64_t w = 0, h = 0;
        EXPECT_EQ(read_header_size(HeaderSource{&file, counting_read}, &w, &h), header_read_failed)
            << "a read failure at read " << fail_at << " taken for a file that is no image";
    }
}

}  // namespace
