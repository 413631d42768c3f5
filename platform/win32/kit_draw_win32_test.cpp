// Tests of what the Win32 kit's drawing has of its own: WIC reads pictures by any name and PNG alpha, and the
// window shows with its first frame and repaints itself on WM_PAINT. The drawing both kits share is tested in
// platform/kit_draw_test.cpp.
#include "platform/win32/kit_win32_test_support.h"

namespace {

constexpr uint32_t black = 0xFF000000, red = 0xFFFF0000, blue = 0xFF0000FF;

class Win32DrawTest : public KitTest {
protected:
    TempFolder dir;

    // A 16x16 picture of one colour under the given name, without an extension like "spldat".
    std::string picture_named(const std::string& name, uint32_t colour) {
        std::string path = dir.file(name);
        EXPECT_TRUE(write_bmp(path, 16, 16, std::vector<uint32_t>(16 * 16, colour)));
        return path;
    }

    int solid_picture(uint32_t colour) {
        std::string path = dir.file("solid.bmp");
        write_bmp(path, 512, 320, std::vector<uint32_t>(512 * 320, colour));
        return load_image(path.c_str(), 0);
    }
};

// Names outside the ANSI code page reach WIC whole; a PNG with alpha blends, drawn opaque it covers.
TEST_F(Win32DrawTest, PicturesLoadByAnyNameAndPngAlphaBlends) {
    int quad = load_image(picture_named("\u732B \u5199\u771F \U0001F431", red).c_str(), 0);
    EXPECT_GE(quad, 0) << "a Japanese and emoji name did not load";

    int icon = load_image(KIT_TEST_PNG, 0);
    ASSERT_GE(icon, 0) << "PNG not decoded";
    int width = 0, height = 0;
    image_size(icon, &width, &height);
    EXPECT_EQ(width * 1000 + height, 256256);
    int background = solid_picture(0xFF0000FF);
    clear_screen();
    draw_image(0, 0, background, 0);
    draw_image(0, 0, icon, 1);
    EXPECT_EQ(kit_test_back_buffer_pixel(0, 0), blue) << "a transparent corner of the PNG covered the picture";
    clear_screen();
    draw_image(0, 0, background, 0);
    draw_image(0, 0, icon, 0);
    EXPECT_EQ(kit_test_back_buffer_pixel(0, 0), black) << "drawn opaque, the PNG's corner let the picture through";
}

// The window appears with its first frame, or on the second pass of a pump that draws nothing, and when covered
// and uncovered again it paints itself from the frame it last showed.
TEST_F(Win32DrawTest, TheWindowShowsWithItsFirstFrameAndRepaintsIt) {
    EXPECT_FALSE(IsWindowVisible(test_window())) << "the window showed before its first frame";
    pump_messages();
    pump_messages();
    EXPECT_TRUE(IsWindowVisible(test_window())) << "a program that draws nothing never gets its window";
    int quad = load_image(picture_named("red", red).c_str(), 0);
    clear_screen();
    draw_image(10, 10, quad, 0);
    present();
    pump_messages();
    EXPECT_EQ(kit_test_window_pixel(10, 10), red);
    InvalidateRect(test_window(), nullptr, FALSE);
    UpdateWindow(test_window());
    EXPECT_EQ(kit_test_window_pixel(10, 10), red) << "WM_PAINT did not repaint the shown frame";
}

}  // namespace
