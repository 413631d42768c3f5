// Tests of what the Win32 kit's drawing has of its own: WIC reads pictures by any name and PNG alpha, the
// window shows with its first frame and repaints itself on WM_PAINT, and it draws at its monitor's DPI. The drawing both kits share is tested in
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

// What the window shows at a pixel of its own, not in the program's 96-DPI pixels.
uint32_t screen_pixel(int x, int y) {
    HDC dc = GetDC(test_window());
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(test_window(), dc);
    return 0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// The rows of the window between top and bottom that hold any lit pixel in the given columns.
int lit_rows(int left, int right, int top, int bottom) {
    int first = -1, last = -1;
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++)
            if ((screen_pixel(x, y) & 0xFFFFFF) > 0x404040) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

SIZE client_size() {
    RECT client;
    GetClientRect(test_window(), &client);
    return {client.right, client.bottom};
}

// Moved to a 200 % monitor (or its scale changed), the window was stretched as a bitmap by Windows, or not at all:
// it must take twice the pixels, and draw pictures, boxes and text in them at twice the size, not blurred.
TEST_F(Win32DrawTest, ADpiChangeDrawsTheFrameAtTheNewScale) {
    int quad = load_image(picture_named("red", red).c_str(), 0);
    int font = load_font_data(test_font_path().c_str(), 0);
    ASSERT_GE(font, 0);
    auto draw = [&] {
        clear_screen();
        draw_image(10, 10, quad, 0);
        draw_box(100, 100, 140, 120, rgb_color(0, 0, 255), 255, 0);
        draw_text(200, 50, rgb_color(255, 255, 255), font, "Mm");
        present();
        pump_messages();
    };
    draw();
    ASSERT_EQ(client_size().cx * 1000 + client_size().cy, 512320);
    const int text_96 = lit_rows(200, 260, 40, 90);
    const int width_96 = text_width(font, "Mm");
    ASSERT_GT(text_96, 8);

    struct Scale {
        int dpi;
        const char* fault;
    };
    for (Scale scale : {Scale{192, "at 200 %"}, Scale{144, "at 150 %"}, Scale{96, "back at 100 %"}}) {
        SCOPED_TRACE(scale.fault);
        const int s2 = scale.dpi * 2 / 96;  // twice the scale, to stay in integers at 150 %
        RECT suggested;
        GetWindowRect(test_window(), &suggested);
        suggested.right = suggested.left + 512 * s2 / 2 + 16;
        suggested.bottom = suggested.top + 320 * s2 / 2 + 60;
        SendMessageW(test_window(), WM_DPICHANGED, MAKEWPARAM(scale.dpi, scale.dpi), LPARAM(&suggested));
        pump_messages();
        EXPECT_EQ(client_size().cx, 512 * s2 / 2) << "the client area kept its old size";
        EXPECT_EQ(client_size().cy, 320 * s2 / 2) << "the client area kept its old size";
        draw();
        const int quad_end = (10 + 16) * s2 / 2;  // the window's first pixel past the picture
        EXPECT_EQ(screen_pixel(10 * s2 / 2, 10 * s2 / 2), red) << "the picture's first pixel";
        EXPECT_EQ(screen_pixel(quad_end - 1, quad_end - 1), red) << "the picture was not drawn at the new size";
        EXPECT_EQ(screen_pixel(quad_end, quad_end), black) << "the picture was drawn past its size";
        const int box = 100 * s2 / 2, line = s2 / 2;
        EXPECT_EQ(screen_pixel(box + line - 1, box + line - 1), blue) << "the box's line is thinner than 1 px at 96";
        EXPECT_EQ(screen_pixel(box + line + 1, box + line + 1), black) << "the box's line is thicker";
        const int text = lit_rows(200 * s2 / 2, 260 * s2 / 2, 40 * s2 / 2, 90 * s2 / 2);
        EXPECT_NEAR(text, text_96 * s2 / 2, 2 + text_96 * s2 / 10) << "the text was not made at the new size";
        EXPECT_NEAR(text_width(font, "Mm"), width_96, 2) << "the program's layout changes with the DPI";
    }
}

}  // namespace
