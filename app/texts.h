// Every text the user sees, in Japanese and in English, as UTF-8.
#pragma once

struct Text {
    const char* ja;
    const char* en;
};

// Japanese when language is 0, English for any other value.
const char* text_in(const Text& text, int language);

extern const Text txt_menu_file;
extern const Text txt_item_select;
extern const Text txt_item_exit;
extern const Text txt_menu_noise;
extern const Text txt_item_noise_none;
extern const Text txt_item_noise_low;
extern const Text txt_item_noise_high;
extern const Text txt_menu_scale;
extern const Text txt_item_scale_1_0;
extern const Text txt_item_scale_1_5;
extern const Text txt_item_scale_1_6;
extern const Text txt_item_scale_2_0;
extern const Text txt_menu_cpu;
extern const Text txt_item_core_half;
extern const Text txt_item_core_all_but_one;
extern const Text txt_item_core_all;
extern const Text txt_menu_output;
extern const Text txt_item_output_same;
extern const Text txt_item_output_folder;
extern const Text txt_menu_warning;
extern const Text txt_item_warning_show;
extern const Text txt_item_warning_hide;
extern const Text txt_menu_language;
extern const Text txt_item_japanese;
extern const Text txt_item_english;
extern const Text txt_placeholder;
extern const Text txt_status_noise;
extern const Text txt_status_scale;
extern const Text txt_status_core;
extern const Text txt_status_output;
extern const Text txt_status_warning;
extern const Text txt_word_core_half;
extern const Text txt_word_core_all_but_one;
extern const Text txt_word_core_all;
extern const Text txt_word_output_same;
extern const Text txt_word_output_folder;
extern const Text txt_word_warning_show;
extern const Text txt_word_warning_hide;
extern const Text txt_dialog_title;
extern const Text txt_warn_text;
extern const Text txt_window_title;

// The open-file dialog's filters, the same in both languages: description and pattern pairs.
struct DialogFilter {
    const char* description;
    const char* pattern;
};
extern const DialogFilter txt_dialog_filter[3];
extern const char* const txt_dialog_default_ext;
