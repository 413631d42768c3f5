// The question box's caption in the system's caption font: Windows draws it (MessageBoxW), so what the kit relies on
// is that the font it draws with shows Japanese, at 100 % and at 200 %. Under Wine that rests on the prefix's font
// links (scripts/wine_prefix.sh), which are looked up by the face a font comes from, bold captions included.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The pixels of text drawn black on white in font, as DrawTextW draws a caption (with the system's font links).
std::vector<uint32_t> drawn(const LOGFONTW& font, const std::wstring& text) {
    constexpr int width = 240, height = 80;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    HFONT handle = CreateFontIndirectW(&font);
    HGDIOBJ old_font = SelectObject(dc, handle);
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &all, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    GdiFlush();
    const uint32_t* pixels = static_cast<const uint32_t*>(bits);
    std::vector<uint32_t> copy(pixels, pixels + width * height);
    SelectObject(dc, old_font);
    DeleteObject(handle);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return copy;
}

size_t ink_of(const std::vector<uint32_t>& pixels) {
    size_t ink = 0;
    for (uint32_t p : pixels) ink += (p & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
    return ink;
}

TEST(QuestionBox, TheCaptionFontShowsJapaneseAtBothScales) {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    const std::wstring caption = L"\u8B66\u544A";  // 警告, the question's caption in Japanese
    // Two characters no font has: what a caption font without Japanese draws for 警告 too, a box each.
    const std::wstring missing = L"\uE000\uE001";
    for (int scale : {1, 2}) {
        for (LOGFONTW font : {metrics.lfCaptionFont, metrics.lfMessageFont}) {
            font.lfHeight *= scale;
            SCOPED_TRACE(std::to_string(96 * scale) + " DPI, weight " + std::to_string(font.lfWeight));
            const std::vector<uint32_t> shown = drawn(font, caption);
            EXPECT_GT(ink_of(shown), 0u) << "nothing drawn";
            EXPECT_NE(shown, drawn(font, missing)) << "the caption font draws 警告 as boxes (□□)";
        }
    }
}

}  // namespace
