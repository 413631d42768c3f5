// The status panel: the background panel of the current language and the five settings lines.
#include "app/status.h"

#include "app/current_settings.h"
#include "app/texts.h"
#include "platform/kit.h"

int panel_japanese = -1;
int panel_english = -1;
int status_font = -1;

namespace {

// One status line: where it sits, its format, the setting it shows and the words for values 0..count-1.
// The last word also stands for any value outside that range (an edited settings file can hold one).
struct StatusLine {
    int y;
    const Text* format;
    int32_t ConversionSettings::*setting;
    const Text* words[4];
    int count;
};

const StatusLine status_lines[5] = {
    {160,
     &txt_status_noise,
     &ConversionSettings::noise,
     {&txt_item_noise_none, &txt_item_noise_low, &txt_item_noise_high},
     3},
    {192,
     &txt_status_scale,
     &ConversionSettings::size,
     {&txt_item_scale_1_0, &txt_item_scale_1_5, &txt_item_scale_1_6, &txt_item_scale_2_0},
     4},
    {224,
     &txt_status_core,
     &ConversionSettings::core,
     {&txt_word_core_half, &txt_word_core_all_but_one, &txt_word_core_all},
     3},
    {256, &txt_status_output, &ConversionSettings::output, {&txt_word_output_same, &txt_word_output_folder}, 2},
    {288, &txt_status_warning, &ConversionSettings::caution, {&txt_word_warning_show, &txt_word_warning_hide}, 2},
};

const Text& word_for(const StatusLine& line, int32_t value) {
    if (value >= 0 && value < line.count) return *line.words[value];
    return *line.words[line.count - 1];
}

}  // namespace

void draw_status() {
    const ConversionSettings& s = conversion_settings;
    int language = s.eng == 0 ? 0 : 1;

    set_draw_target(kit_back_buffer);
    clear_screen();
    draw_image(0, 0, language == 0 ? panel_japanese : panel_english, 0);
    for (const StatusLine& line : status_lines) {
        const char* word = text_in(word_for(line, s.*line.setting), language);
        draw_text_format(0, line.y, rgb_color(255, 255, 255), status_font, text_in(*line.format, language), word);
    }
}
