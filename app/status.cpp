// The status panel: the background panel of the current language and the five settings lines.
#include "app/status.h"

#include "app/conversion_settings.h"
#include "app/texts.h"
#include "platform/kit.h"

int panel_japanese = -1;
int panel_english = -1;
int status_font = -1;

namespace {

// One status line: its format and the words for values 0.. (the last word also stands for any other value).
struct StatusLine {
    int y;
    const Text* format;
    const Text* words[4];
    int count;
};

const Text& word_for(const StatusLine& line, int32_t value) {
    if (value >= 0 && value < line.count) return *line.words[value];
    return *line.words[line.count - 1];
}

}  // namespace

void draw_status() {
    const ConversionSettings& s = conversion_settings;
    const StatusLine lines[5] = {
        {160, &txt_status_noise, {&txt_item_noise_none, &txt_item_noise_low, &txt_item_noise_high}, 3},
        {192,
         &txt_status_scale,
         {&txt_item_scale_1_0, &txt_item_scale_1_5, &txt_item_scale_1_6, &txt_item_scale_2_0},
         4},
        {224, &txt_status_core, {&txt_word_core_half, &txt_word_core_all_but_one, &txt_word_core_all}, 3},
        {256, &txt_status_output, {&txt_word_output_same, &txt_word_output_folder}, 2},
        {288, &txt_status_warning, {&txt_word_warning_show, &txt_word_warning_hide}, 2},
    };
    const int32_t values[5] = {s.noise, s.size, s.core, s.output, s.caution};
    int language = s.eng == 0 ? 0 : 1;

    set_draw_target(-2);
    clear_screen();
    draw_image(0, 0, language == 0 ? panel_japanese : panel_english, 0);
    for (int i = 0; i < 5; i++) {
        const char* word = text_in(word_for(lines[i], values[i]), language);
        draw_text_format(0, lines[i].y, rgb_color(255, 255, 255), status_font, text_in(*lines[i].format, language),
                         word);
    }
}
