// Tests of pictures, text and frames that both kits run, read back from the back buffer and the window: pictures
// where drawn and clipped, bad handles, text with its black edge, spacing and size, boxes, and present showing only
// changed frames.
#include "platform/kit_test_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Colours are 0xAARRGGBB with full alpha, the form in which the tests compare pixels read back. An
// exact comparison with one of them therefore checks the alpha byte too, whereas the colours
// passed to the drawing calls come from rgb_color and carry no alpha.
constexpr uint32_t black = 0xFF000000, red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF,
                   grey = 0xFF808080;

// A fresh folder under the temporary folder, removed with its files.
class TempFolder {
public:
    // The clock's count tells separate runs apart, and the serial tells apart folders made within
    // the same tick of one run. The name contains spaces, so every path built from it does too.
    TempFolder() {
        static int serial = 0;
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("kit draw test " + std::to_string(stamp) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(path_);
    }
    // The error_code overload reports a failed removal instead of throwing. An exception leaving a
    // destructor would end the whole test run, so a folder that cannot be removed is simply left
    // behind.
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Paths leave as UTF-8 strings, and write_bmp turns them back with u8path, so both sides must
    // keep to that encoding.
    std::string file(const std::string& name) const { return (path_ / name).u8string(); }
    std::string path() const { return path_.u8string(); }

private:
    std::filesystem::path path_;
};

// Writes the lowest byte first: 0x010203 in 3 bytes becomes 03 02 01. The BMP header needs this
// order, and it also turns an RGB value into the blue, green, red order of 24-bit pixels.
void put_le(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) out += char((value >> (8 * i)) & 0xFF);
}

// An opaque 24-bit BMP of the given 0xAARRGGBB pixels (rows top-down): a format every system's decoder reads.
bool write_bmp(const std::string& path, int width, int height, const std::vector<uint32_t>& argb) {
    // BMP rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes and gets 16; a
    // width of 16 needs 48 and stays at 48.
    int row = (width * 3 + 3) / 4 * 4;
    std::string bmp = "BM";
    // The two headers take 14 + 40 = 54 bytes, so a 16x16 picture gives a file of 54 + 48 * 16 =
    // 822 bytes. The same 54 appears below as the offset of the first pixel.
    put_le(bmp, uint32_t(54 + row * height), 4);
    put_le(bmp, 0, 4);
    put_le(bmp, 54, 4);
    put_le(bmp, 40, 4);
    put_le(bmp, uint32_t(width), 4);
    put_le(bmp, uint32_t(height), 4);  // positive: rows bottom-up
    put_le(bmp, 1, 2);
    put_le(bmp, 24, 2);
    // The info header is 40 bytes long and 16 of them are written by now, so six zero fields of 4
    // bytes complete it. Zero in the first of them means uncompressed.
    for (int i = 0; i < 6; i++) put_le(bmp, 0, 4);
    for (int y = height - 1; y >= 0; y--) {
        // The mask drops the alpha byte, which a 24-bit picture has no room for.
        for (int x = 0; x < width; x++) put_le(bmp, argb[size_t(y) * width + x] & 0xFFFFFF, 3);
        bmp.append(size_t(row - width * 3), '\0');
    }
    // Without binary mode, Windows would write each 0x0A byte as two bytes and shift all pixels
    // after it.
    std::ofstream file(std::filesystem::u8path(path), std::ios::binary);
    file.write(bmp.data(), std::streamsize(bmp.size()));
    // False when the file could not be opened or written. The stream closes as the function
    // returns, so the file is complete before a caller loads it.
    return bool(file);
}

// GoogleTest builds a new fixture for each test, so each test has its own folder and the fixed
// file names below cannot clash between tests.
class DrawTest : public KitTest {
protected:
    TempFolder dir;

    // Four 8x8 squares, red, green / blue, white, saved without an extension like "spldat".
    std::string make_quad_picture() {
        std::vector<uint32_t> pixels(16 * 16);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) pixels[y * 16 + x] = y < 8 ? (x < 8 ? red : green) : (x < 8 ? blue : white);
        std::string path = dir.file("quad");
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
        // return a path.
        EXPECT_TRUE(write_bmp(path, 16, 16, pixels));
        return path;
    }

    // A 512x320 picture of one colour, to draw text on something other than black.
    int solid_picture(uint32_t colour) {
        // The picture covers all the areas that ink_in reads in these tests. On grey, both white
        // glyphs and a black edge stand out, while on a cleared screen the edge would be lost.
        std::string path = dir.file("solid.bmp");
        write_bmp(path, 512, 320, std::vector<uint32_t>(512 * 320, colour));
        return load_image(path.c_str(), 0);
    }
};

// A shift of 16 gives red, 8 green and 0 blue.
int channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

TEST_F(DrawTest, PicturesAndRectanglesLandWhereDrawn) {
    int quad = load_image(make_quad_picture().c_str(), 0);
    ASSERT_GE(quad, 0);
    int lower_right = derive_image(8, 8, 8, 8, quad);
    ASSERT_GE(lower_right, 0);
    int width = 0, height = 0;
    EXPECT_EQ(image_size(lower_right, &width, &height), 0);
    // Checks both sides in one number: 8 * 100 + 8 = 808.
    EXPECT_EQ(width * 100 + height, 808);

    clear_screen();
    draw_image(100, 50, quad, 0);
    draw_image(0, 0, lower_right, 0);
    // The left 8 columns fall outside, so screen column 0 shows picture column 8, the first green
    // one. The last probe below relies on this.
    draw_image(-8, 300, quad, 0);  // partly outside: clipped, not refused
    struct Probe {
        const char* fault;
        int x, y;
        uint32_t expected;
    };
    // The far probes sit on the last pixel of the 16-pixel picture: 100 + 15 = 115 across and 50 +
    // 15 = 65 down. The one at 99, 49 is just outside its corner, and 8, 8 is the first pixel past
    // the 8x8 rectangle.
    std::vector<Probe> probes = {
        {"picture not drawn at its x, y", 100, 50, red},           {"picture's right half misplaced", 115, 50, green},
        {"picture's lower half misplaced", 100, 65, blue},         {"clear left something behind", 99, 49, black},
        {"rectangle not taken from its x, y", 0, 0, white},        {"rectangle drawn larger than asked", 8, 8, black},
        {"a picture past the edge is not clipped", 0, 300, green},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.fault);
        EXPECT_EQ(kit_test_back_buffer_pixel(p.x, p.y), p.expected);
    }
    clear_screen();
    EXPECT_EQ(kit_test_back_buffer_pixel(100, 50), black) << "clear does not clear";
}

TEST_F(DrawTest, BadHandlesDrawNothing) {
    int quad = load_image(make_quad_picture().c_str(), 0);
    struct Case {
        const char* fault;
        int result;
    };
    // All the calls run while this list is built, with quad still loaded, so the rectangles are
    // refused for their bounds and not for their handle: 9 + 8 = 17 exceeds the 16 pixels of the
    // picture.
    std::vector<Case> cases = {
        {"a missing file loads", load_image(dir.file("missing").c_str(), 0)},
        {"a folder loads", load_image(dir.path().c_str(), 0)},
        {"a file that is no picture loads", load_image(KIT_TEST_FONT, 0)},
        {"a rectangle past the right edge is made", derive_image(9, 0, 8, 8, quad)},
        {"a rectangle past the bottom is made", derive_image(0, 9, 8, 8, quad)},
        {"an empty rectangle is made", derive_image(0, 0, 0, 8, quad)},
        {"a rectangle of nothing is made", derive_image(0, 0, 1, 1, -1)},
        {"handle -1 draws", draw_image(0, 0, -1, 0)},
        {"a missing font loads", load_font_data(dir.file("font").c_str(), 2)},
        {"a picture loads as a font", load_font_data(make_quad_picture().c_str(), 2)},
        {"font -1 draws text", draw_text_format(0, 0, rgb_color(255, 255, 255), -1, "%s", "text")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, -1) << c.fault;
    EXPECT_EQ(delete_image(quad, 0), 0);
    // No image may be loaded between the deletion and these checks, since a new one could take the
    // freed handle and make it valid again.
    EXPECT_EQ(draw_image(0, 0, quad, 0), -1) << "a deleted picture draws";
    EXPECT_EQ(delete_image(quad, 0), -1) << "deleted twice";
}

// Bounds of the pixels in a box that differ from the grey background.
struct Ink {
    // The first two are pixel counts; right is the largest x that differs from the background. It
    // stays -1 when the box is untouched, which the tests use as "nothing drawn here".
    int white = 0, dark = 0, right = -1;
};

// The right and bottom limits are exclusive, so neighbouring boxes such as rows 120 to 160 and 160
// to 192 share no pixel.
Ink ink_in(int left, int top, int right, int bottom) {
    Ink ink;
    for (int y = top; y < bottom; y++) {
        for (int x = left; x < right; x++) {
            uint32_t c = kit_test_back_buffer_pixel(x, y);
            if (c == grey) continue;
            // The limits leave room for smoothed glyph borders. A pixel between them, such as
            // 0xFFC0C0C0, counts as neither white nor dark but still moves right.
            if (channel(c, 16) > 240 && channel(c, 8) > 240 && channel(c, 0) > 240) ink.white++;
            if (channel(c, 16) < 40 && channel(c, 8) < 40 && channel(c, 0) < 40) ink.dark++;
            ink.right = std::max(ink.right, x);
        }
    }
    return ink;
}

TEST_F(DrawTest, TextIsWhiteWithABlackEdgeInsideItsLine) {
    int background = solid_picture(grey);
    int font = load_font_data(KIT_TEST_FONT, 2);
    ASSERT_GE(font, 0);
    clear_screen();
    draw_image(0, 0, background, 0);
    // Drawn at y 160 so that there is room to look for stray ink on both sides: the line is taken
    // as rows 160 to 191, and the boxes above and below it must stay grey.
    EXPECT_EQ(draw_text_format(0, 160, rgb_color(255, 255, 255), font, "\u30CE\u30A4\u30BA\u9664\u53BB\uFF1A%s\u3000%d",
                               "\u5F37", 2),
              0);
    Ink line = ink_in(0, 160, 512, 192);
    EXPECT_GT(line.white, 50) << "no white glyphs";
    EXPECT_GT(line.dark, 50) << "no black edge";
    EXPECT_GT(line.right, 100) << "text shorter than expected";
    Ink above = ink_in(0, 120, 512, 160), below = ink_in(0, 192, 512, 240);
    EXPECT_EQ(above.right, -1) << "text reaches above its line";
    EXPECT_EQ(below.right, -1) << "text reaches into the next line";

    // Without an edge there is no black around the glyphs.
    int plain = load_font_data(KIT_TEST_FONT, 0);
    clear_screen();
    draw_image(0, 0, background, 0);
    draw_text(0, 0, rgb_color(255, 255, 255), plain, "\u30CE\u30A4\u30BA");
    // White blended into grey never gets darker than 0x80, or 128, well above the limit of 40, so
    // any dark pixel would have to come from an edge.
    EXPECT_EQ(ink_in(0, 0, 512, 32).dark, 0) << "an edge of size 0 drew black";
}

TEST_F(DrawTest, SpacingTightensEveryAdvance) {
    int background = solid_picture(grey);
    int font = load_font_data(KIT_TEST_FONT, 2);
    ASSERT_GE(font, 0);
    // Redraws the background each time, so ink from the wider text cannot remain and hide the
    // effect of the new spacing.
    auto right_end = [&] {
        clear_screen();
        draw_image(0, 0, background, 0);
        draw_text_format(0, 0, rgb_color(255, 255, 255), font, "%s", "MMMMMMMMMMM");
        return ink_in(0, 0, 512, 32).right;
    };
    int wide = right_end();
    ASSERT_EQ(set_font_spacing(-2, font), 0);
    int tight = right_end();
    // Ten gaps at 2 pixels each make 20. The spacing after the last letter moves no ink, so it
    // does not count.
    EXPECT_NEAR(wide - tight, 20, 3) << "ten gaps between eleven letters should lose 2 pixels each";
}

TEST_F(DrawTest, LongTextIsNotCut) {
    int font = load_font_data(KIT_TEST_FONT, 0);
    ASSERT_GE(font, 0);
    // 400 spaces, then letters: drawn so far left that only the letters can reach the screen.
    std::string filler(400, ' ');
    // Starting at minus this width puts the first letter at about x 0. If the text were cut within
    // the 400 spaces, only blanks would be drawn and the screen would stay black.
    int filler_width = text_width(font, filler.c_str());
    ASSERT_GT(filler_width, 512);
    clear_screen();
    draw_text_format(-filler_width, 0, rgb_color(255, 255, 255), font, "%s%s", filler.c_str(), "WWWWWWWWWWWWWWWWWWWW");
    bool any = false;
    for (int x = 0; x < 512 && !any; x++)
        for (int y = 0; y < 32 && !any; y++) any = kit_test_back_buffer_pixel(x, y) != black;
    EXPECT_TRUE(any) << "text after the first few hundred bytes was lost";
}

TEST_F(DrawTest, PresentShowsTheFrameAndOnlyChangedFrames) {
    int quad = load_image(make_quad_picture().c_str(), 0);
    int red_square = derive_image(0, 0, 8, 8, quad);
    int blue_square = derive_image(0, 8, 8, 8, quad);
    // One whole frame, including the clear. Messages are pumped after present and before the
    // caller reads the window's pixel.
    auto frame = [&](int image) {
        clear_screen();
        draw_image(10, 10, image, 0);
        present();
        pump_messages();
    };
    pump_messages();
    pump_messages();  // the window is on the screen, where its pixels can be read back
    EXPECT_EQ(kit_test_window_pixel(10, 10), black) << "the window starts with something other than black";
    frame(red_square);
    EXPECT_EQ(kit_test_window_pixel(10, 10), red) << "present did not show the frame";
    frame(red_square);
    EXPECT_EQ(kit_test_window_pixel(10, 10), red) << "a repeated frame lost the picture";
    // A repeated frame need not be drawn again, so the back buffer must still hold the picture
    // from the frame before.
    EXPECT_EQ(kit_test_back_buffer_pixel(10, 10), red) << "a repeated frame left the back buffer wrong";
    frame(blue_square);
    EXPECT_EQ(kit_test_window_pixel(10, 10), blue) << "a changed frame was taken for the shown one";

    // Same handle, same commands, new pixels: still a different frame.
    delete_image(blue_square, 0);
    // The freed entry is the one a new image takes, so this rectangle gets blue_square's old
    // number while its pixels differ. Comparing handles alone would take the next frame for a
    // repeat.
    int green_square = derive_image(8, 0, 8, 8, quad);
    ASSERT_EQ(green_square, blue_square) << "the test needs the handle reused";
    frame(green_square);
    EXPECT_EQ(kit_test_window_pixel(10, 10), green) << "new pixels under an old handle were not shown";

    // Drawn but not presented: the window must keep the green of the last present.
    clear_screen();
    draw_image(10, 10, red_square, 0);
    EXPECT_EQ(kit_test_window_pixel(10, 10), green) << "the window showed a frame before present";
}

TEST_F(DrawTest, FrameDrawnOnTopOfTheLastKeepsIt) {
    int quad = load_image(make_quad_picture().c_str(), 0);
    clear_screen();
    draw_image(0, 0, quad, 0);
    present();
    draw_image(100, 100, quad, 0);  // no clear: the old picture stays
    present();
    pump_messages();
    // The first pixel comes from the first frame and the second from the frame added on top, so
    // both must be in the window at once.
    EXPECT_EQ(kit_test_window_pixel(0, 0), red);
    EXPECT_EQ(kit_test_window_pixel(100, 100), red);
}

TEST_F(DrawTest, BoxesFillOrOutlineTheirRectangleAndBlendByAlpha) {
    int quad = load_image(make_quad_picture().c_str(), 0);
    clear_screen();
    draw_image(0, 0, quad, 0);
    // The arguments are left, top, right, bottom, colour, alpha and fill, with right and bottom
    // exclusive: this box ends at pixel 29, 25, and 30, 26 stays black.
    EXPECT_EQ(draw_box(20, 20, 30, 26, rgb_color(0, 255, 0), 255, 1), 0);
    EXPECT_EQ(draw_box(40, 40, 50, 50, rgb_color(255, 255, 255), 255, 0), 0);
    // Black at alpha 128 leaves about half of what is below: 255 * 127 / 255 = 127, which the
    // probes accept as 0x80 within their tolerance.
    EXPECT_EQ(draw_box(0, 0, 16, 16, rgb_color(0, 0, 0), 128, 1), 0);  // half-dark over the picture
    EXPECT_EQ(draw_box(60, 60, 60, 70, rgb_color(255, 0, 0), 255, 1), 0) << "an empty box is no error";
    EXPECT_EQ(draw_box(70, 70, 80, 80, rgb_color(255, 0, 0), 0, 1), 0);
    struct Probe {
        const char* fault;
        int x, y;
        uint32_t expected;
    };
    const std::vector<Probe> probes = {
        {"filled box not at its corner", 20, 20, green},
        {"filled box includes its far corner", 30, 26, black},
        {"filled box stops short", 29, 25, green},
        {"outline missing on the left", 40, 45, white},
        {"outline missing on the right, inside the box", 49, 45, white},
        {"outline missing at the bottom, inside the box", 45, 49, white},
        {"outline drawn outside the box", 50, 45, black},
        {"outline fills the inside", 45, 45, black},
        {"alpha 128 does not halve red", 0, 0, 0xFF800000},
        {"alpha 128 does not halve white", 15, 15, 0xFF808080},
        {"alpha 0 paints", 75, 75, black},
        {"an empty box paints", 60, 60, black},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.fault);
        uint32_t got = kit_test_back_buffer_pixel(p.x, p.y);
        // Channels are compared one by one because blending may round differently. On the whole
        // number, a difference of 1 in red would count as 65536.
        for (int shift : {16, 8, 0}) EXPECT_NEAR(channel(got, shift), channel(p.expected, shift), 2);
    }
}

// A file name is drawn as it is; through a format, its "%" would be read as a conversion.
TEST_F(DrawTest, PlainTextWidthAndSize) {
    int background = solid_picture(grey);
    int font = load_font_data(KIT_TEST_FONT, 2);
    ASSERT_GE(font, 0);
    const char* name = "100%s done %d.png";
    int width = text_width(font, name);
    EXPECT_GT(width, 100);
    clear_screen();
    draw_image(0, 0, background, 0);
    EXPECT_EQ(draw_text(0, 0, rgb_color(255, 255, 255), font, name), 0);
    Ink line = ink_in(0, 0, 512, 32);
    // The text starts at x 0 and right is the last inked column, so the width reached is right +
    // 1.
    EXPECT_NEAR(line.right + 1, width, 3) << "text_width does not tell how far the text reaches";
    EXPECT_EQ(text_width(font, ""), 0);
    EXPECT_EQ(text_width(-1, "x"), -1);
    EXPECT_EQ(draw_text(0, 0, rgb_color(255, 255, 255), -1, "x"), -1);

    ASSERT_EQ(set_font_size(12, font), 0);
    // The edge of 2 pixels on each side does not shrink with the letters, so 4 is set aside before
    // halving: a width of 200 should become 196 / 2 + 4 = 102.
    EXPECT_NEAR(text_width(font, name), (width - 4) / 2 + 4, 4) << "half the size is not half the width";
    clear_screen();
    draw_image(0, 0, background, 0);
    draw_text(0, 0, rgb_color(255, 255, 255), font, name);
    EXPECT_EQ(ink_in(0, 20, 512, 40).right, -1) << "small text as tall as before";
    EXPECT_EQ(set_font_size(2, font), -1);
    EXPECT_EQ(set_font_size(12, -1), -1);
}

TEST(DrawColour, RgbColourClampsEachChannel) {
    EXPECT_EQ(rgb_color(255, 255, 255), 0xFFFFFFu);
    EXPECT_EQ(rgb_color(1, 2, 3), 0x010203u);
    // Unclamped, 300 is 0x12C and would spill a 1 into red; clamped it is 0xFF, and -5 becomes 0.
    EXPECT_EQ(rgb_color(-5, 300, 0), 0x00FF00u);
}

}  // namespace
