// Measures the processor time of one status-panel frame (clear, picture, five edged lines, present) in the kit.
#include "platform/kit.h"
#include "platform/kit_test.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Draws the status panel's frame many times and prints the mean processor time of one frame for
// unchanged, alternating and wholly new text. main starts the kit and loads the font and the
// optional picture into the two handles here, which draw_frame reads. measure then calls
// draw_frame with the variant its function gives for each frame number. Pacing is turned off
// before the kit starts.
int panel = -1;
int font = -1;

double cpu_seconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// One frame as the shell draws it; `variant` changes the words, `fresh` makes every line new text.
void draw_frame(int variant, bool fresh) {
    clear_screen();
    draw_image(0, 0, panel, 0);
    uint32_t white = rgb_color(255, 255, 255);
    const char* words[2] = {"なし", "弱"};
    for (int line = 0; line < 5; line++) {
        // variant * 5 + line gives each line of each frame its own number: frame 2 uses 10 to 14.
        if (fresh)
            draw_text_format(0, 160 + 32 * line, white, font, "ノイズ除去：%d　", variant * 5 + line);
        else
            draw_text_format(0, 160 + 32 * line, white, font, "ノイズ除去：%s　", words[variant % 2]);
    }
    present();
    pump_messages();
}

void measure(const char* name, int frames, int (*variant_of)(int), bool fresh) {
    double start = cpu_seconds();
    for (int i = 0; i < frames; i++) draw_frame(variant_of(i), fresh);
    // A mean of 1000 us would print as 1000 * 60 / 1e4 = 6 % of a core.
    double per_frame_us = (cpu_seconds() - start) / frames * 1e6;
    std::printf("%-44s %8.1f us of CPU per frame  (%5.2f %% of a core at 60 frames a second)\n", name, per_frame_us,
                per_frame_us * 60 / 1e4);
}

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* picture = argc > 1 ? argv[1] : nullptr;
    kit_test_set_pacing(false);
    set_window_title("kit_frame_bench");
    if (kit_init() != 0) return 1;
    font = load_font_data(KIT_BENCH_FONT, 2);
    set_font_spacing(-2, font);
    panel = picture ? load_image(picture, 0) : -1;
    if (panel < 0) {
        std::printf("(no picture given: pass spldat as the first argument to draw the panel too)\n");
    }
    draw_frame(0, false);  // warm the line cache
    measure(
        "same frame every time (the idle window)", 3000, [](int) { return 0; }, false);
    measure(
        "two frames in turn (cached lines, redrawn)", 1000, [](int i) { return i; }, false);
    measure(
        "new text on every line of every frame", 300, [](int i) { return i; }, true);
    kit_end();
    return 0;
}
