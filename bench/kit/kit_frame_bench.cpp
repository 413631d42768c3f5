// Measures the processor time of one status-panel frame (clear, picture, five edged lines, present) in the kit,
// and of the shell's own frames with the progress area over it: a batch running, and a summary with a failure.
#include "app/current_settings.h"
#include "app/progress_panel.h"
#include "app/status.h"
#include "platform/kit.h"
#include "platform/kit_test.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Both handles start at -1 and are filled in by main before draw_frame first runs, since
// draw_frame reads them directly. panel stays negative when no picture is given.
int panel = -1;
int font = -1;

// std::clock counts the processor time of the whole process, not the time that passes, so waiting
// between frames adds nothing to the figures.
double cpu_seconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// One frame as the shell draws it; `variant` changes the words, `fresh` makes every line new text.
void draw_frame(int variant, bool fresh) {
    clear_screen();
    draw_image(0, 0, panel, 0);
    uint32_t white = rgb_color(255, 255, 255);
    const char* words[2] = {"なし", "弱"};
    for (int line = 0; line < 5; line++) {
        // With fresh set, frame 0 shows the numbers 0 to 4 and frame 1 shows 5 to 9, so no line's
        // text comes back. Otherwise only two texts exist, picked by whether variant is even or
        // odd.
        if (fresh)
            draw_text_format(0, 160 + 32 * line, white, font, "ノイズ除去：%d　", variant * 5 + line);
        else
            draw_text_format(0, 160 + 32 * line, white, font, "ノイズ除去：%s　", words[variant % 2]);
    }
    present();
    pump_messages();
}

// Averages over the whole loop, because one frame is too short for the clock's resolution; frames
// must be above zero. The share of a core follows from the average: 500 us times 60 frames is
// 30000 us in each second, which prints as 3.00 %.
void measure(const char* name, int frames, int (*variant_of)(int), bool fresh) {
    double start = cpu_seconds();
    for (int i = 0; i < frames; i++) draw_frame(variant_of(i), fresh);
    double per_frame_us = (cpu_seconds() - start) / frames * 1e6;
    std::printf("%-48s %8.1f us of CPU per frame  (%5.2f %% of a core at 60 frames a second)\n", name, per_frame_us,
                per_frame_us * 60 / 1e4);
}

// The shell's frame while a batch runs: the time moves every second, the bar with each progress line.
ProgressView running_view(int i) {
    // Treats 60 frames as one second: frame 120 shows 2000 ms elapsed and 88000 ms left. The bar
    // moves one step every 20 frames and starts again at frame 2000. Over 3000 frames the time
    // left stays positive.
    ProgressView view;
    view.mode = progress_running;
    view.file_name = "2026-12-13 holiday photos from the trip to the mountains IMG_0001.JPG";
    view.number = 3;
    view.total = 12;
    view.elapsed_ms = 1000 * (i / 60);
    view.bar_known = true;
    view.done = i / 20 % 100;
    view.bar_total = 100;
    view.device = "Intel Core i7-8550U";
    view.device_threads = 4;
    view.time_left_ms = 90000 - 1000 * (i / 60);
    return view;
}

// Ignores the frame index, so the content is the same on each frame, unlike running_view.
ProgressView summary_view(int) {
    ProgressView view;
    view.mode = progress_summary;
    view.converted = 14;
    view.failed = 2;
    view.has_failure = true;
    view.failure_name = "2026-12-13 holiday photos from the trip IMG_0042.JPG";
    view.failure_reason = "mirelo-converter: /home/someone/Pictures/IMG_0042.JPG: the file is cut short";
    view.failure_cause = cause_damaged;
    view.skipped = 6;
    view.place = place_beside_one;
    view.place_folder = "/home/someone/Pictures/2026-12-13 holiday photos from the trip";
    view.log_file = "/home/someone/.local/share/mirelo_win_tandrup/mirelo_win_tandrup.log";
    return view;
}

// draw_status comes first because the progress area lies over it. The view is built inside the
// timed loop, so making its strings is part of the figure.
void measure_shell(const char* name, int frames, ProgressView (*view_of)(int)) {
    double start = cpu_seconds();
    for (int i = 0; i < frames; i++) {
        draw_status();
        draw_progress(view_of(i), conversion_settings.eng);
        present();
        pump_messages();
    }
    double per_frame_us = (cpu_seconds() - start) / frames * 1e6;
    std::printf("%-48s %8.1f us of CPU per frame  (%5.2f %% of a core at 60 frames a second)\n", name, per_frame_us,
                per_frame_us * 60 / 1e4);
}

}  // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a platform already set in the environment, so the bench can still be
    // pointed at a real display. It comes before kit_init so that the choice is in place when the
    // kit starts.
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
    // The picture holds two 512x320 panels, one above the other, with the second starting at y =
    // 320.
    if (picture != nullptr) {
        panel_japanese = derive_image(0, 0, 512, 320, panel);
        panel_english = derive_image(0, 320, 512, 320, panel);
    }
    status_font = font;
    progress_font = load_font_data(KIT_BENCH_FONT, 1);
    set_font_size(16, progress_font);
    // The language is set before each pair of measurements because measure_shell reads
    // conversion_settings.eng on every frame.
    for (int eng : {0, 1}) {
        conversion_settings.eng = eng;
        measure_shell(eng == 0 ? "shell frame, a batch running (Japanese)" : "shell frame, a batch running (English)",
                      3000, running_view);
        measure_shell(eng == 0 ? "shell frame, summary with a failure (Japanese)"
                               : "shell frame, summary with a failure (English)",
                      3000, summary_view);
    }
    kit_end();
    return 0;
}
