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
extern const Text txt_item_cancel;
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

// The progress area over the picture while conversions run, and its notices.
extern const Text txt_progress_converting;        // heading while a job runs
extern const Text txt_progress_of;                // "%d of %d": the running job's place in the batch
extern const Text txt_progress_failed;            // heading of a failure line
extern const Text txt_progress_done;              // heading of the summary
extern const Text txt_progress_cancelled;         // heading of the summary after a cancel
extern const Text txt_progress_summary;           // "%d converted, %d failed"
extern const Text txt_progress_device;            // before the name of the device the up-scaler runs on
extern const Text txt_notice_damaged_settings;    // two lines: option.bini was moved aside
extern const Text txt_progress_summary_skipped;   // "%d converted, %d skipped, %d failed"
extern const Text txt_progress_time_left;         // "%s": the whole batch's time left
extern const Text txt_progress_on_processor;      // "%s" the processor's name, "%d" its threads (two or more)
extern const Text txt_progress_on_processor_one;  // "%s" the processor's name, on one thread
extern const Text txt_progress_processor;         // the processor, when the up-scaler did not name it
extern const Text txt_progress_first_failed;      // heading of the failure line when several failed
extern const Text txt_progress_log;               // before the log's path
// Where the batch's results went, before the folder (the "many" one stands alone).
extern const Text txt_place_beside_one;
extern const Text txt_place_beside_many;
extern const Text txt_place_output;
extern const Text txt_place_both;
// Why a job failed, short, one for each kind of failure.
extern const Text txt_cause_damaged;
extern const Text txt_cause_not_picture;
extern const Text txt_cause_cannot_write;
extern const Text txt_cause_too_large;
extern const Text txt_cause_out_of_memory;
extern const Text txt_cause_device;
extern const Text txt_cause_model;
extern const Text txt_cause_usage;
extern const Text txt_cause_crashed;
extern const Text txt_cause_stopped;
extern const Text txt_cause_not_started;
extern const Text txt_cause_no_output;
extern const Text txt_cause_not_a_file;
extern const Text txt_cause_empty_file;
extern const Text txt_cause_unreadable;
extern const Text txt_cause_other;

// The open-file dialog's filters, the same in both languages: description and pattern pairs.
struct DialogFilter {
    const char* description;
    const char* pattern;
};
extern const DialogFilter txt_dialog_filter[3];
// The filter the dialog opens on, before the three above: every image kind the program converts.
extern const Text txt_dialog_filter_images;
extern const char* const txt_dialog_images_pattern;
extern const char* const txt_dialog_default_ext;

// Notices about the settings file itself, shown over the picture like the damaged-settings notice; each fills
// its "%s" with one text.
extern const Text txt_notice_settings_not_saved;        // the system's reason why option.bini was not written
extern const Text txt_notice_damaged_settings_kept_as;  // the numbered copy a damaged option.bini went to
extern const Text txt_notice_log_refused;  // mirelo_win_tandrup.log is no regular file: nothing is logged (no "%s")
// Windows: the up-scaler's path beyond what the system starts a program with; "%s": by how many characters.
extern const Text txt_notice_folder_too_long;

// What the conversion queue says about a drop: the summary of a drop with nothing to convert, and the large-image
// question asked once for several pictures.
extern const Text txt_drop_nothing_to_convert;  // heading, followed by the folder's name
extern const Text txt_drop_nothing_why_1;       // two lines under it
extern const Text txt_drop_nothing_why_2;
extern const Text txt_warn_text_many;  // "%d": how many images the question covers

// Why the program cannot start: the folder for the user's files (the start directory) could not be made or entered.
// Each fills its "%s" with the folder's path; the box shows both languages, as the settings that choose one are in
// that very folder.
extern const Text txt_start_dir_is_a_file;  // a file has the folder's name
extern const Text txt_start_dir_too_long;   // the system takes no working directory so long
extern const Text txt_start_dir_unusable;   // any other reason, which follows on a line of its own
