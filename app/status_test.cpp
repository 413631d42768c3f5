// Checks the status panel on the back buffer's pixels: the panel of the language, the words of each value,
// white glyphs with a dark edge on the five lines.
#include "app/status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/current_settings.h"
#include "app/frame_grab_test.h"
#include "app/settings_of_test.h"
#include "platform/kit.h"
#include "platform/kit_test.h"

namespace {

constexpr int width = 512;
constexpr int height = 320;
// These repeat the y values of status_lines in status.cpp, 32 pixels apart. A line moved there
// must be moved here too, or the reference frames no longer match.
const int line_y[5] = {160, 192, 224, 256, 288};

// Near-white counts as white, so a pixel blended slightly at a glyph's rim still passes; one
// channel below 235 is enough to rule it out.
bool is_white(uint32_t p) { return channel(p, 16) >= 235 && channel(p, 8) >= 235 && channel(p, 0) >= 235; }
// Darker than any pixel of our panels' lower half (its darkest blue is 27), so only the glyphs' edge is this dark.
bool is_edge_dark(uint32_t p) { return channel(p, 16) <= 20 && channel(p, 8) <= 20 && channel(p, 0) <= 20; }

// The frame draw_status should give: the panel, then each line as a whole string.
Frame reference_frame(int panel, const std::vector<std::string>& lines) {
    // Takes the same steps in the same order as draw_status (target, clear, panel, lines), so that
    // two equal pictures are also equal pixel by pixel.
    set_draw_target(-2);
    clear_screen();
    draw_image(0, 0, panel, 0);
    // Stops at the shorter of the five positions and the list, so an empty list gives the bare
    // panel. The text goes in through "%s", so a percent sign in it would be drawn as it is.
    for (int i = 0; i < 5 && i < static_cast<int>(lines.size()); i++)
        draw_text_format(0, line_y[i], rgb_color(255, 255, 255), status_font, "%s", lines[i].c_str());
    return grab();
}

class StatusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The last argument 0 keeps a platform already set in the environment. It has to come
        // before kit_init, since Qt reads the variable when it starts.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        set_graph_mode(512, 320, 32, 60);
        set_window_size(512, 320);
        set_windowed(1);
        ASSERT_EQ(kit_init(), 0);
        // Both panels are cut from this one picture: rows 0 to 319 are the Japanese one and rows
        // 320 to 639 the English one. They go into the globals that draw_status reads, so no test
        // may run before this.
        int background = load_image(MIRELO_STAGE_DIR "/spldat", 0);
        ASSERT_NE(background, -1);
        panel_japanese = derive_image(0, 0, 512, 320, background);
        panel_english = derive_image(0, 320, 512, 320, background);
        status_font = load_font_data(MIRELO_STAGE_DIR "/font", 2);
        ASSERT_NE(status_font, -1);
        // The spacing belongs to the font handle, which the reference and draw_status share, so
        // both lay out their glyphs alike.
        set_font_spacing(-2, status_font);
    }
    static void TearDownTestSuite() { kit_end(); }
};

struct PanelCase {
    // Says which mistake the case would catch; SCOPED_TRACE prints it with a failure.
    const char* fault;
    int eng;
    bool english;
};

TEST_F(StatusTest, DrawsThePanelOfTheLanguageAndNothingAboveTheLines) {
    const std::vector<PanelCase> cases = {
        {"Japanese panel for eng 0", 0, false},
        {"English panel for eng 1", 1, true},
        {"any non-zero eng is English, not the Japanese panel", 2, true},
        {"negative eng is English too", -1, true},
    };
    const Frame japanese = reference_frame(panel_japanese, {});
    const Frame english = reference_frame(panel_english, {});
    // If the two panels were equal, the comparisons below would pass whichever panel was drawn.
    ASSERT_NE(japanese, english);
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.fault);
        conversion_settings = settings_of(0, 3, 0, 0, 0, c.eng);
        draw_status();
        Frame frame = grab();
        // Compares rows 0 to 159 only, that is 160 * 512 = 81920 pixels, because the first text
        // line starts at y 160 and the reference has no text.
        const Frame& expected = c.english ? english : japanese;
        EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 160 * width, expected.begin()));
    }
}

struct WordsCase {
    const char* fault;
    ConversionSettings settings;
    std::vector<std::string> lines;
};

TEST_F(StatusTest, EachLineShowsTheWordOfItsValue) {
    const std::vector<WordsCase> cases = {
        {"English defaults",
         settings_of(0, 3, 0, 0, 0, 1),
         {u8"Anti Noise - None\u3000", u8"Zoom Scale - x2.0\u3000", u8"Thread num - Half\u3000",
          u8"Output dir - Same folder\u3000", u8"Warning  - Show\u3000"}},
        {"Japanese short words, not the menu labels",
         settings_of(1, 0, 1, 1, 1, 0),
         {u8"ノイズ除去 弱\u3000", u8"拡大倍率… 拡大しない\u3000", u8"使用コア数 沢山\u3000",
          u8"出力先…… outputフォルダ\u3000", u8"警告……… しない\u3000"}},
        {"values outside the menus pick the last word",
         settings_of(-1, 7, 9, 5, 9, 2),
         {u8"Anti Noise - High\u3000", u8"Zoom Scale - x2.0\u3000", u8"Thread num - All\u3000",
          u8"Output dir - \"output\"folder\u3000", u8"Warning  - Not show\u3000"}},
        {"middle values",
         settings_of(2, 2, 2, 0, 0, 0),
         {u8"ノイズ除去 強\u3000", u8"拡大倍率… 1.6倍\u3000", u8"使用コア数 全部\u3000",
          u8"出力先…… 元画像と同じ\u3000", u8"警告……… する\u3000"}},
        {"scale 1.5 in English",
         settings_of(0, 1, 0, 0, 0, 1),
         {u8"Anti Noise - None\u3000", u8"Zoom Scale - x1.5\u3000", u8"Thread num - Half\u3000",
          u8"Output dir - Same folder\u3000", u8"Warning  - Show\u3000"}},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.fault);
        // The reference is grabbed before draw_status paints its own frame. The whole frame is
        // compared, so a wrong position or colour fails as well as a wrong word.
        const Frame expected = reference_frame(c.settings.eng == 0 ? panel_japanese : panel_english, c.lines);
        conversion_settings = c.settings;
        draw_status();
        EXPECT_TRUE(grab() == expected);
    }
}

// Looks at the pixels themselves: a font without its edge would spoil the reference frame in the
// same way, and comparing the two would not show it.
TEST_F(StatusTest, LinesAreWhiteGlyphsWithADarkEdge) {
    for (int eng : {0, 1}) {
        SCOPED_TRACE(eng == 0 ? "Japanese" : "English");
        conversion_settings = settings_of(0, 3, 0, 0, 0, eng);
        draw_status();
        const Frame frame = grab();
        for (int line = 0; line < 5; line++) {
            int white = 0, edged = 0, run_starts = 0;
            for (int y = line_y[line]; y < line_y[line] + 32 && y < height; y++) {
                // Starts at 4 because the search below looks up to four pixels to the left and
                // must stay in the same row.
                for (int x = 4; x < width; x++) {
                    uint32_t p = frame[y * width + x];
                    if (!is_white(p)) continue;
                    white++;
                    // Only the first white pixel of a run is tested for an edge; those after it
                    // have white on their left.
                    if (is_white(frame[y * width + x - 1])) continue;
                    run_starts++;
                    for (int d = 1; d <= 4; d++)
                        if (is_edge_dark(frame[y * width + x - d])) {
                            // Leaving at the first dark pixel counts each run once at most, so
                            // edged never exceeds run_starts.
                            edged++;
                            break;
                        }
                }
            }
            EXPECT_GE(white, 40) << "line " << line << " shows no white glyphs";
            // At least three quarters of the runs need an edge: of 100 runs, 75. A line without
            // white would pass this as 0 >= 0, which is why the count of white pixels is checked
            // first.
            EXPECT_GE(edged * 4, run_starts * 3) << "line " << line << " glyphs lack their black edge";
        }
    }
}

}  // namespace
