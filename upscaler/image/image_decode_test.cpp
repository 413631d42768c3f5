// The decoders make pictures of the size the front end's header reader finds for the same file: the front end asks
// its large-image question of what the up-scaler will enlarge.
#include "upscaler/image/image_decode.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "common/image_header.h"
#include "test_support/upscaler/test_files.h"
#include "test_support/upscaler/test_images.h"

namespace {

// Draws a photo_like picture of the given size and encodes it in memory in the format ext names.
// An empty params leaves the codec at its own defaults.
Bytes encoded(const char* ext, int width, int height, const std::vector<int>& params = {}) {
    Bytes bytes;
    cv::imencode(ext, photo_like(width, height), bytes, params);
    return bytes;
}

TEST(DecodedSize, IsTheSizeTheFrontEndReadsFromTheHeader) {
    // Two entries of three bytes each, so index 1, which fills the GIF frames below, is the last
    // one defined.
    const std::vector<uint8_t> palette = {0, 0, 0, 255, 255, 255};
    const std::vector<uint8_t> bgr_palette = {0, 0, 255, 255, 255, 255};
    // One 8-bit sample a pixel in tiles of 512 a side: the picture ends well inside its first
    // tile, and both readers must answer 20 x 15 rather than the tile's size.
    TiffLayout tiled{20, 15, 8, 1, 1, 0xFFFF, {}, 1, {}, std::vector<uint8_t>(20 * 15, 9)};
    tiled.tile_side = 512;
    // Orientation 6 is a quarter turn, so the upright picture would be 2 x 6. decode_image leaves
    // pixels as stored, so the header reader must say 6 x 2 as well.
    TiffLayout turned{6, 2, 8, 1, 1, 0xFFFF, {}, 6, {}, std::vector<uint8_t>(6 * 2, 9)};
    struct Case {
        const char* fault;
        Bytes file;
    };
    // No expected size is written down: each file is only required to give the same answer both
    // ways. In the third case the frame starts at column 18 and is 3 wide, so it reaches 21 on a
    // screen of 20.
    const std::vector<Case> cases = {
        {"a GIF frame past its 1x1 screen", gif_file(1, 1, palette, {{0, 0, 12, 10, std::vector<uint8_t>(120, 1)}})},
        {"a GIF frame on a 0x0 screen", gif_file(0, 0, palette, {{2, 3, 5, 4, std::vector<uint8_t>(20, 1)}})},
        {"a GIF frame placed across the screen's edge",
         gif_file(20, 20, palette, {{18, 1, 3, 3, std::vector<uint8_t>(9, 1)}})},
        {"an animated WebP's canvas round a smaller frame",
         animated_webp_on_canvas(9, 7, 4, 2, {encoded(".webp", 4, 2, {cv::IMWRITE_WEBP_QUALITY, 101})})},
        {"a lossless WebP", encoded(".webp", 13, 5, {cv::IMWRITE_WEBP_QUALITY, 101})},
        {"a lossy WebP", encoded(".webp", 14, 6, {cv::IMWRITE_WEBP_QUALITY, 80})},
        {"an OS/2 BMP",
         bmp_file({12, 3, 2, 24, 0, false, {}, {}, {std::vector<uint8_t>(9, 1), std::vector<uint8_t>(9, 2)}})},
        {"a top-down V5 BMP of bit fields",
         bmp_file(
             {124, 2, 3, 16, 3, true, {}, {0xF800, 0x07E0, 0x001F, 0}, {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}}})},
        {"a run-length coded BMP", bmp_file({40, 5, 4, 8, 1, false, bgr_palette, {}, {{0, 1}}})},
        {"a TIFF in tiles larger than the picture", tiff_file(tiled)},
        {"a TIFF turned by its orientation (the turn comes after decoding)", tiff_file(turned)},
        {"a PNG", encoded(".png", 7, 2)},
        {"a baseline JPEG", encoded(".jpg", 17, 9)},
        {"a progressive JPEG", encoded(".jpg", 17, 9, {cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
    };
    for (const Case& c : cases) {
        DecodedImage image;
        std::string reason;
        // ASSERT rather than EXPECT, because the comparisons below need decoded pixels; a failure
        // here ends the test, and later cases do not run. The default SizeLimit has no refuses
        // test, leaving only the pixel cap.
        ASSERT_EQ(decode_image(c.file, SizeLimit(), &image, &reason), decode_ok) << c.fault << ": " << reason;
        int64_t width = 0, height = 0;
        ASSERT_EQ(read_header_size_in_memory(c.file.data(), c.file.size(), &width, &height), header_size_read)
            << c.fault;
        // A Mat's cols are its width and its rows its height. Cases with unequal sides, such as
        // the 7 x 2 PNG, would show the two swapped.
        EXPECT_EQ(width, image.pixels.cols) << c.fault;
        EXPECT_EQ(height, image.pixels.rows) << c.fault;
    }
}

}  // namespace
