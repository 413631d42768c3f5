// Tests of the EXIF orientation reader over damaged and well-formed files, and of turning images upright.
#include "upscaler/exif_orientation.h"

#include <gtest/gtest.h>

#include <functional>
#include <opencv2/imgcodecs.hpp>

#include "upscaler/exif_bytes.h"
#include "upscaler/test_images.h"

namespace {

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

// An empty vector stands for a file that could not be opened and tests the null stream. Other
// bytes are copied because fmemopen takes a non-const buffer.
int orientation_of(const Bytes& bytes) {
  if (bytes.empty()) return exif_orientation_of_stream(nullptr);
  Bytes copy = bytes;
  std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
  const int orientation = exif_orientation_of_stream(f);
  std::fclose(f);
  return orientation;
}

// The upper three offset bytes stay zero, so the new offset is exactly the one given; 200 lies far
// past the 26-byte block.
Bytes with_ifd_offset(Bytes block, uint8_t offset) {
  block[4] = offset;  // little-endian block: low byte of the IFD0 offset
  return block;
}

// Two entries announced, the first another tag, the second cut off by the end of the block.
Bytes with_cut_second_entry(Bytes block) {
  block[8] = 2;
  block[10] = 0x00;  // first entry's tag becomes 0x0100 (image width)
  block[11] = 0x01;
  // Removes the next-IFD offset so that the second entry starts at 22, right after the first. Only
  // its tag, type and count follow, which makes the block 30 bytes where the entry needs 34. A
  // reader that ignores the block's end would take the value from the JPEG bytes behind it.
  block.resize(block.size() - 4);
  block.insert(block.end(), {0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00});
  return block;
}

Bytes truncated(Bytes b, size_t size) {
  b.resize(size);
  return b;
}

// The file is built by a function, so encoding happens when the test runs and not while the table
// is initialised.
struct ReadCase {
  const char* fault;
  std::function<Bytes()> make;
  int orientation;
};

// Files whose tag must be found use values other than 1, so the reader's fallback of 1 cannot pass
// them. The cut at 20 bytes leaves 12 bytes of JPEG framing and the 8-byte TIFF header, so the
// read of the entry count fails.
const std::vector<ReadCase> read_cases = {
    {"little-endian EXIF in JPEG is missed", [] { return jpeg_with_exif(tiny_jpeg(), exif_block(false, 6)); }, 6},
    {"big-endian EXIF is read with the wrong byte order", [] { return jpeg_with_exif(tiny_jpeg(), exif_block(true, 8)); }, 8},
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
    {"EXIF in a WebP chunk after an odd-sized chunk is missed", [] { return webp_with_exif(exif_block(true, 7), false); }, 7},
    {"a WebP EXIF chunk with the Exif prefix is missed", [] { return webp_with_exif(exif_block(false, 2), true); }, 2},
    {"a TIFF file, which its decoder turns upright, is turned twice", [] { return exif_block(false, 4); }, 1},
    {"a file of another kind is read as EXIF", [] { return Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }, 1},
    {"a missing file is not upright", [] { return Bytes(); }, 1},
};

class OrientationRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(OrientationRead, FindsTheTagOrUpright) {
  EXPECT_EQ(orientation_of(GetParam().make()), GetParam().orientation) << GetParam().fault;
}

// The fault text also names the case, and googletest wants names unique within a suite, so two
// cases must not share a text.
INSTANTIATE_TEST_SUITE_P(Files, OrientationRead, ::testing::ValuesIn(read_cases),
                         [](const ::testing::TestParamInfo<ReadCase>& i) { return test_name(i.param.fault); });

// Source (2 x 3):  1 2 3
//                  4 5 6
struct TurnCase {
  int orientation;
  int rows, cols;
  std::vector<uchar> upright;
};

// Expected pixels in row order. All six source values differ and the image is not square, so no
// two orientations give the same result. For 7, the transpose 1 4 / 2 5 / 3 6 is flipped both ways
// into 6 3 / 5 2 / 4 1.
const std::vector<TurnCase> turn_cases = {
    {1, 2, 3, {1, 2, 3, 4, 5, 6}},
    {2, 2, 3, {3, 2, 1, 6, 5, 4}},
    {3, 2, 3, {6, 5, 4, 3, 2, 1}},
    {4, 2, 3, {4, 5, 6, 1, 2, 3}},
    {5, 3, 2, {1, 4, 2, 5, 3, 6}},
    {6, 3, 2, {4, 1, 5, 2, 6, 3}},
    {7, 3, 2, {6, 3, 5, 2, 4, 1}},
    {8, 3, 2, {3, 6, 2, 5, 1, 4}},
};

TEST(OrientationApply, EachValueTurnsTheImageUpright) {
  // Fault guarded: two of the eight orientations confused (the mirrored ones 5 and 7 in particular).
  for (const TurnCase& c : turn_cases) {
    // Built anew in each pass, because the call replaces the image with the turned one.
    cv::Mat m = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
    ASSERT_EQ(apply_exif_orientation(&m, c.orientation), 0);
    // The shape is checked first: orientations 5 to 8 swap rows and columns, and the pixel list
    // alone would not show a wrong shape.
    ASSERT_EQ(m.rows, c.rows) << "orientation " << c.orientation;
    ASSERT_EQ(m.cols, c.cols) << "orientation " << c.orientation;
    EXPECT_EQ(std::vector<uchar>(m.begin<uchar>(), m.end<uchar>()), c.upright) << "orientation " << c.orientation;
  }
}

}  // namespace
