// Tests of finding the orientation in damaged and well-formed files, resetting it, and turning images upright.
#include "upscaler/image/exif_orientation.h"

#include <gtest/gtest.h>

#include <functional>
#include <opencv2/imgcodecs.hpp>

#include "test_support/upscaler/exif_bytes.h"
#include "test_support/upscaler/test_images.h"
#include "upscaler/image/image_decode.h"

namespace {

// The 2 x 2 picture only has to decode: the read cases compare the orientation and never the
// pixels, so the loss in JPEG coding does not matter.
Bytes tiny_jpeg() {
    Bytes b;
    cv::imencode(".jpg", cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), b);
    return b;
}

Bytes tiny_png() {
    Bytes b;
    cv::imencode(".png", cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), b);
    return b;
}

// The cases that wrap this file pass its size, 2 x 2, to the wrapping helper again, so the two
// have to change together.
Bytes tiny_webp() {
    Bytes b;
    cv::imencode(".webp", cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), b);
    return b;
}

// The prefix moves everything in the block on by 6 bytes, so an orientation value at 18 lies at
// 24; the reader skips the prefix and adds its length back to the offset it returns.
Bytes with_exif_prefix(Bytes block) {
    block.insert(block.begin(), {'E', 'x', 'i', 'f', 0, 0});
    return block;
}

// The orientation the decoders find (the pixels are left as stored); 1 when the file gives no image.
int orientation_of(const Bytes& bytes) {
    DecodedImage image;
    std::string reason;
    // A refused file and an upright one both give 1, so only the cases expecting 2 to 8 prove that
    // the file was decoded and its tag found.
    return decode_image(bytes, SizeLimit(), &image, &reason) == decode_ok ? image.orientation : 1;
}

Bytes with_ifd_offset(Bytes block, uint8_t offset) {
    block[4] = offset;  // little-endian block: low byte of the IFD0 offset
    return block;
}

// Two entries announced, the first another tag, the second cut off by the end of the block.
Bytes with_cut_second_entry(Bytes block) {
    // The IFD starts at byte 8, so this is the low byte of its entry count, and the first entry's
    // tag follows at 10.
    block[8] = 2;
    block[10] = 0x00;  // first entry's tag becomes 0x0100 (image width)
    block[11] = 0x01;
    // Entries lie 12 bytes apart, so the second has to start at 8 + 2 + 12 = 22. The eight bytes
    // added next hold its tag, type and count but no value, and the reader must refuse an entry
    // with fewer than 12 bytes left.
    block.resize(block.size() - 4);
    block.insert(block.end(), {0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00});
    return block;
}

Bytes truncated(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

struct ReadCase {
    const char* fault;
    // Called in the test body, so the files are encoded when a case runs and not while the table
    // is set up at program start.
    std::function<Bytes()> make;
    int orientation;
};

const std::vector<ReadCase> read_cases = {
    {"little-endian EXIF in JPEG is missed", [] { return jpeg_with_exif(tiny_jpeg(), exif_block(false, 6)); }, 6},
    {"big-endian EXIF is read with the wrong byte order",
     [] { return jpeg_with_exif(tiny_jpeg(), exif_block(true, 8)); }, 8},
    {"APP1 after another segment is missed (the JFIF APP0 comes first)",
     [] { return jpeg_with_exif(tiny_jpeg(), exif_block(false, 3), true); }, 3},
    {"a JPEG without EXIF is turned", [] { return tiny_jpeg(); }, 1},
    {"an out-of-range value is applied", [] { return jpeg_with_exif(tiny_jpeg(), exif_block(false, 9)); }, 1},
    {"a value of the wrong type is applied", [] { return jpeg_with_exif(tiny_jpeg(), exif_block(false, 6, 4)); }, 1},
    {"an IFD offset past the segment is followed into image data",
     [] { return jpeg_with_exif(tiny_jpeg(), with_ifd_offset(exif_block(false, 6), 200)); }, 1},
    {"an entry cut by the end of the segment is read from the bytes after it",
     [] { return jpeg_with_exif(tiny_jpeg(), with_cut_second_entry(exif_block(false, 6))); }, 1},
    {"a JPEG cut inside its EXIF segment is misread",
     [] { return truncated(jpeg_with_exif(tiny_jpeg(), exif_block(false, 6)), 20); }, 1},
    {"EXIF in a PNG eXIf chunk is missed", [] { return png_with_exif(tiny_png(), exif_block(false, 5)); }, 5},
    {"EXIF in a WebP file after its profile is missed",
     [] {
         // The three-byte profile has an odd length, which RIFF pads to an even one, so finding
         // the EXIF data behind it also depends on that padding being skipped.
         return webp_file_with_exif(tiny_webp(), 2, 2, exif_block(true, 7), Bytes{1, 2, 3});
     },
     7},
    {"a WebP EXIF chunk with the Exif prefix is missed",
     [] { return webp_file_with_exif(tiny_webp(), 2, 2, with_exif_prefix(exif_block(false, 2))); }, 2},
    {"a TIFF's own Orientation tag is missed", [] { return tiff_with_orientation(Bytes(2 * 2 * 3, 7), 2, 2, 4); }, 4},
    {"a file of another kind is read as EXIF", [] { return Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }, 1},
    {"an empty file is not upright", [] { return Bytes(); }, 1},
};

class OrientationRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(OrientationRead, FindsTheTagOrUpright) {
    EXPECT_EQ(orientation_of(GetParam().make()), GetParam().orientation) << GetParam().fault;
}

// Test names come from the fault texts, and googletest needs them unique within the suite, so each
// new case needs a text of its own.
INSTANTIATE_TEST_SUITE_P(Files, OrientationRead, ::testing::ValuesIn(read_cases),
                         [](const ::testing::TestParamInfo<ReadCase>& i) { return test_name(i.param.fault); });

struct ResetCase {
    const char* fault;
    Bytes block;
    Bytes expected;  // the block after it is set upright
};

// One byte is enough for a SHORT below 256, as its other byte is already 0: 6 is stored as 06 00
// in little-endian order, 8 as 00 08 in big-endian.
Bytes with_value(Bytes block, size_t at, uint8_t value) {
    block[at] = value;
    return block;
}

TEST(OrientationReset, SetsOnlyTheOrientationToUpright) {
    // Faults guarded: a turned picture carrying its old orientation, so that viewers turn it again;
    // other EXIF fields changed; a block without a usable orientation written into.
    const Bytes little = exif_block(false, 6), big = exif_block(true, 8);
    const Bytes artist = exif_block_with_artist(true, 3, "Mirelo Tester");
    // The value sits at 8 (header) + 2 (entry count) + 8 (tag, type, value count) = 18, so its low
    // byte is at 18 in little-endian blocks and at 19 in big-endian ones. Cut to 20 bytes, the
    // block still holds the value, but the entry from 10 needs 12 bytes and has 10, so nothing may
    // be written.
    const std::vector<ResetCase> cases = {
        {"little-endian orientation left at 6", little, with_value(little, 18, 1)},
        {"big-endian orientation written in the wrong byte order", big, with_value(big, 19, 1)},
        {"the field after the orientation changed", artist, with_value(artist, 19, 1)},
        {"the prefixed block missed", with_exif_prefix(little), with_exif_prefix(with_value(little, 18, 1))},
        {"a value of the wrong type overwritten", exif_block(false, 6, 4), exif_block(false, 6, 4)},
        {"a cut block written past its end", truncated(little, 20), truncated(little, 20)},
        {"an empty block grown", Bytes(), Bytes()},
    };
    for (const ResetCase& c : cases) {
        Bytes block = c.block;
        exif_set_upright(&block);
        // Comparing whole blocks also catches a changed length or a write to any other field.
        EXPECT_EQ(block, c.expected) << c.fault;
        EXPECT_EQ(exif_orientation(block), 1) << c.fault;
    }
}

// Source (2 x 3):  1 2 3
//                  4 5 6
struct TurnCase {
    int orientation;
    int rows, cols;
    std::vector<uchar> upright;
};

// The source is not square and its values all differ, so a missed transpose shows in the size and
// a wrong mirroring in the order. For 7, the transpose gives 1 4 2 5 3 6, and flipping both axes
// reverses that to 6 3 5 2 4 1.
const std::vector<TurnCase> turn_cases = {
    {1, 2, 3, {1, 2, 3, 4, 5, 6}}, {2, 2, 3, {3, 2, 1, 6, 5, 4}}, {3, 2, 3, {6, 5, 4, 3, 2, 1}},
    {4, 2, 3, {4, 5, 6, 1, 2, 3}}, {5, 3, 2, {1, 4, 2, 5, 3, 6}}, {6, 3, 2, {4, 1, 5, 2, 6, 3}},
    {7, 3, 2, {6, 3, 5, 2, 4, 1}}, {8, 3, 2, {3, 6, 2, 5, 1, 4}},
};

TEST(OrientationApply, EachValueTurnsTheImageUpright) {
    // Fault guarded: two of the eight orientations confused (the mirrored ones 5 and 7 in particular).
    for (const TurnCase& c : turn_cases) {
        // Built anew for each case, because the call replaces the matrix with the turned one.
        cv::Mat m = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
        ASSERT_EQ(apply_exif_orientation(&m, c.orientation), 0);
        // The pixel comparison below sees a flat list, row by row, so the shape has to be checked
        // on its own.
        ASSERT_EQ(m.rows, c.rows) << "orientation " << c.orientation;
        ASSERT_EQ(m.cols, c.cols) << "orientation " << c.orientation;
        EXPECT_EQ(std::vector<uchar>(m.begin<uchar>(), m.end<uchar>()), c.upright) << "orientation " << c.orientation;
    }
}

}  // namespace
