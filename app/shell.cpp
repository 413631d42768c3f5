// The program's life: start-up, the frame loop and shutdown.
#include "app/shell.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/current_settings.h"
#include "app/damaged_settings.h"
#include "app/menu.h"
#include "app/progress_panel.h"
#include "app/progress_status.h"
#include "app/settings_save.h"
#include "app/status.h"
#include "app/texts.h"
#include "common/files.h"
#include "bini/store.h"
#include "convert/conversion_plan.h"
#include "convert/conversion_queue.h"
#include "convert/event_log.h"
#include "convert/folder_walk.h"
#include "platform/kit.h"
#include "platform/process.h"
#include "platform/dialogs.h"
#include "platform/services.h"

namespace {

int background_image = -1;

StartPlace probe_machine() {
    StartPlace place = enter_start_directory();
    conversion_settings.program_dir = place.program_dir;
    conversion_settings.is_64bit_os = is_64bit_system();
    conversion_settings.cpu_count = processor_count();
    conversion_settings.start_dir = start_directory();
    return place;
}

// Without its start directory the program has nowhere to keep option.bini, the log and the output folder, and the
// folder it was started from is no place for them: it says why and ends before anything is read or written.
void tell_start_directory_problem(const StartPlace& place) {
    const Text& why = place.error == ENOTDIR        ? txt_start_dir_is_a_file
                      : place.error == ENAMETOOLONG ? txt_start_dir_too_long
                                                    : txt_start_dir_unusable;
    std::string text;
    for (int language : {0, 1}) {
        std::string part = text_in(why, language);
        part.replace(part.find("%s"), 2, place.failed_dir);
        if (&why == &txt_start_dir_unusable) part += std::string("\n(") + std::strerror(place.error) + ")";
        text += (language == 0 ? "" : "\n\n") + part;
    }
    tell_user(txt_window_title.en, text);
}

// By how many characters the up-scaler's path is too long for the system to start it; 0 when it fits. Known once at
// start-up: the program's folder does not move while it runs.
int upscaler_path_excess = 0;

void check_upscaler_path() {
    const ConversionPlan plan = plan_conversion(conversion_settings, "");
    upscaler_path_excess = child_path_excess(plan.executable, plan.working_dir);
}

void take_path(const std::string& path);

// Reading and writing each value straight back puts every key into the store even when the file lacked it.
// A save killed mid-write left its temporary file beside option.bini; it is of no use once its process is gone.
void load_settings() {
    remove_orphaned_temp_files(settings_file_name, process_alive);
    forget_told_save_failure();
    settings_handle = store_open();
    for (const SettingKey& k : setting_keys) {
        int32_t value = static_cast<int32_t>(option_get_int(k.key, setting_default(k)));
        conversion_settings.*k.field = value;
        option_set_int(k.key, value);
    }
    // A default written back is no choice of this copy's: a save fills in only what the file lacks then, so that
    // another copy's choice made meanwhile stays.
    store_forget_changes(settings_handle);
}

void write_settings() {
    for (const SettingKey& k : setting_keys) option_set_int(k.key, conversion_settings.*k.field);
}

int open_window() {
    set_hardware_drawing(0);
    set_always_run(1);
    set_log_output(0);
    set_window_style(kit_fixed_window);
    set_window_icon(kit_program_icon);
    set_window_title(txt_window_title.en);
    set_desktop_composition_off(0);
    set_graph_mode(512, 320, 32, 60);
    set_window_size(512, 320);
    set_windowed(1);
    return kit_init();
}

void load_data_files() {
    const std::string folder = program_folder(conversion_settings);
    background_image = load_image(join_path(folder, "spldat").c_str(), 0);
    panel_japanese = derive_image(0, 0, 512, 320, background_image);
    panel_english = derive_image(0, 320, 512, 320, background_image);
    const std::string font = join_path(folder, "font");
    status_font = load_font_data(font.c_str(), 2);
    set_font_spacing(-2, status_font);
    progress_font = load_font_data(font.c_str(), 1);
    set_font_size(16, progress_font);
}

// A menu choice is the user moving on: the summary of the batch that ended goes before the choice takes effect.
bool chosen(const Text& item) {
    if (menu_chosen(text_in(item, conversion_settings.eng)) != 1) return false;
    queue_dismiss_summary();
    return true;
}

// One picture gets the question in its plain words; several are counted in one question.
LargeImageQuestion large_image_question(size_t count) {
    int eng = conversion_settings.eng;
    if (count <= 1) return {text_in(txt_menu_warning, eng), text_in(txt_warn_text, eng)};
    char text[512];
    std::snprintf(text, sizeof text, text_in(txt_warn_text_many, eng), static_cast<int>(count));
    return {text_in(txt_menu_warning, eng), text};
}

void run_file_dialog() {
    int eng = conversion_settings.eng;
    std::vector<FileFilter> filters = {{text_in(txt_dialog_filter_images, eng), txt_dialog_images_pattern}};
    for (const DialogFilter& f : txt_dialog_filter) filters.push_back({f.description, f.pattern});
    for (const std::string& picked : open_file_dialog(text_in(txt_dialog_title, eng), filters, txt_dialog_default_ext))
        take_path(picked);
}

// The large pictures of the drops being admitted, for one question once the drops are read to their end.
HeldImages held_large;

void cancel_conversions() {
    intake_cancel();
    held_large = HeldImages();
    queue_cancel();
}

// A settings item of the menu and the value it picks, in the order the frame polls them.
struct SettingItem {
    const Text* item;
    int32_t ConversionSettings::*field;
    int32_t value;
    void (*mark)(int32_t);
};
const SettingItem setting_items[14] = {
    {&txt_item_noise_none, &ConversionSettings::noise, 0, mark_noise},
    {&txt_item_noise_low, &ConversionSettings::noise, 1, mark_noise},
    {&txt_item_noise_high, &ConversionSettings::noise, 2, mark_noise},
    {&txt_item_scale_1_0, &ConversionSettings::size, 0, mark_scale},
    {&txt_item_scale_1_5, &ConversionSettings::size, 1, mark_scale},
    {&txt_item_scale_1_6, &ConversionSettings::size, 2, mark_scale},
    {&txt_item_scale_2_0, &ConversionSettings::size, 3, mark_scale},
    {&txt_item_core_half, &ConversionSettings::core, 0, mark_core},
    {&txt_item_core_all_but_one, &ConversionSettings::core, 1, mark_core},
    {&txt_item_core_all, &ConversionSettings::core, 2, mark_core},
    {&txt_item_output_same, &ConversionSettings::output, 0, mark_output},
    {&txt_item_output_folder, &ConversionSettings::output, 1, mark_output},
    {&txt_item_warning_show, &ConversionSettings::caution, 0, mark_caution},
    {&txt_item_warning_hide, &ConversionSettings::caution, 1, mark_caution},
};

// Choosing the language already shown only sets the mark again. The bar follows eng != 0, so an edited
// file's eng 2 (English bar) must rebuild too when "Japanese" is chosen, or the bar and eng would disagree.
void choose_language(int32_t language) {
    if ((conversion_settings.eng != 0) != (language != 0)) rebuild_menu(language);
    conversion_settings.eng = language;
    mark_language(language);
}

// Waiting paths become jobs with the settings of this moment, after the size check; large images wait in
// held_large for the one question. A folder of thousands of images is admitted (its headers read) a slice per
// frame, so the window keeps drawing. slice_ms < 0: all that is ready.
constexpr int64_t admission_slice_ms = 8;

void admit_ready_paths(int64_t slice_ms) {
    int64_t until = steady_ms() + slice_ms;
    std::string path;
    while ((slice_ms < 0 || steady_ms() < until) && intake_next(&path) == 1)
        queue_image_of_drop(conversion_settings, path, &held_large);
}

// What was dropped before a setting changes is queued with the setting it was dropped under, even when the
// admission slices had not reached it yet. True when a setting took another value.
bool poll_setting_items() {
    const ConversionSettings before = conversion_settings;
    for (const SettingItem& s : setting_items) {
        if (!chosen(*s.item)) continue;
        admit_ready_paths(-1);
        conversion_settings.*s.field = s.value;
        s.mark(s.value);
    }
    if (chosen(txt_item_japanese)) {
        admit_ready_paths(-1);
        choose_language(0);
    }
    if (chosen(txt_item_english)) {
        admit_ready_paths(-1);
        choose_language(1);
    }
    return !same_settings(conversion_settings, before);
}

// Drops in the order they came; the files of one drop newest first, the order the kit hands them out in. A drop
// puts the last batch's summary away, even one that brings nothing new (the same pictures dropped again).
void take_dropped_files() {
    drop_accept(1);
    std::vector<std::string> drop;
    while (dropped_batch(drop) == 0) {
        queue_dismiss_summary();
        for (auto path = drop.rbegin(); path != drop.rend(); ++path) take_path(*path);
    }
}

// Once the drops are read to their end: one question for all their large pictures (the frames go on behind
// it), and "No" leaves out only those.
void ask_about_held_images() {
    if (held_large.images.empty() || intake_pending()) return;
    LargeImageQuestion question = large_image_question(held_large.images.size());
    queue_held_images(&held_large, ask_yes_no(question.caption, question.text) != 0);
}

// The batch stays open while the intake still holds paths of the same drops, or their large pictures wait for
// the question, however quickly its jobs end.
void admit_waiting_paths() {
    if (intake_pending() || !held_large.images.empty()) queue_hold_batch(true);
    admit_ready_paths(admission_slice_ms);
    for (const WalkNote& note : intake_take_notes()) log_append(conversion_settings.start_dir, note.path, note.reason);
    ask_about_held_images();
    queue_hold_batch(intake_pending() || !held_large.images.empty());
    std::string empty_folder;
    if (intake_take_nothing_found(&empty_folder)) queue_note_nothing_found(empty_folder);
}

// A notice about the settings file stays until it has been on screen this long; while a batch covers it, it waits.
constexpr int64_t notice_shown_ms = 12000;

ProgressView progress;
int64_t notice_left_ms = 0;
int64_t last_frame_ms = 0;
const Text* notice_text = &txt_notice_damaged_settings;
std::string notice_fill;  // stands for the notice's "%s"

void show_notice(const Text& text, const std::string& fill) {
    notice_text = &text;
    notice_fill = fill;
    notice_left_ms = notice_shown_ms;
}

std::string notice_in(int language) {
    std::string notice = text_in(*notice_text, language);
    size_t at = notice.find("%s");
    return at == std::string::npos ? notice : notice.replace(at, 2, notice_fill);
}

void tell_upscaler_path_too_long() { show_notice(txt_notice_folder_too_long, std::to_string(upscaler_path_excess)); }

// Every picked or dropped path goes through the intake, which turns folders into the images inside them. While the
// up-scaler cannot be started, each is refused at once, on the picture and in the log, rather than failing job by
// job (a start that long can hang Wine's CreateProcessW).
void take_path(const std::string& path) {
    if (upscaler_path_excess == 0) {
        intake_add(path);
        return;
    }
    tell_upscaler_path_too_long();
    const std::string count = std::to_string(upscaler_path_excess);
    log_append(conversion_settings.start_dir, path,
               "not converted: the program's folder path is too long for the up-scaler to be started from it, by " +
                   count + (upscaler_path_excess == 1 ? " character" : " characters"));
}

// The working directory goes back first: the file dialog may have moved it, and option.bini lives in start_dir.
// 1 when a failure is to be told (the log already has it).
int save_settings_now(std::string* why) {
    write_settings();
    set_working_directory(conversion_settings.start_dir);
    return save_settings_telling_once(conversion_settings.start_dir, why);
}

// Each change is saved at once, while a failure can still be told on screen; the exit saves again.
void save_settings_while_open() {
    std::string why;
    if (save_settings_now(&why) == 1) show_notice(txt_notice_settings_not_saved, why);
}

// The notice follows the language, so a switch made while it shows changes it too.
void update_progress() {
    if (log_refusal_to_tell()) show_notice(txt_notice_log_refused, "");
    int64_t now = steady_ms();
    QueueStatus status = queue_status();
    set_cancel_enabled(status.busy || intake_pending());
    progress = progress_view_of(status, now, progress);
    if (progress.mode == progress_idle && notice_left_ms > 0) notice_left_ms -= now - last_frame_ms;
    progress.notice = notice_left_ms > 0 ? notice_in(conversion_settings.eng) : "";
    last_frame_ms = now;
    // With no work, no walk and nothing timed on the picture (a summary waits for the user), only the user can change
    // what it shows: the loop sleeps until an event instead of looking ten times a second.
    bool still = !status.busy && !intake_pending() && progress.mode != progress_running && progress.notice.empty();
    set_idle_wait(still ? kit_until_event : 100);
}

// Also called by the kit while the file dialog or the question box is open, so progress keeps moving behind it.
void draw_frame() {
    update_progress();
    draw_status();
    draw_progress(progress, conversion_settings.eng);
    present();
}

void frame_loop() {
    bool quit_requested = false;
    while (pump_messages() == 0) {
        if (quit_requested) break;
        // No frame after a quit: one whose picture did not change may sleep until the next event, and after File ->
        // Exit no event comes (the menu took the click).
        if (key_down(kit_key_escape) || chosen(txt_item_exit)) {
            quit_requested = true;
            continue;
        }
        if (mouse_clicked()) queue_dismiss_summary();
        if (chosen(txt_item_select)) run_file_dialog();
        if (chosen(txt_item_cancel)) cancel_conversions();
        if (poll_setting_items()) save_settings_while_open();
        sleep_ms(1);
        take_dropped_files();
        admit_waiting_paths();
        draw_frame();
    }
}

// Work still going is cancelled and its partial output removed before anything is saved (within 3 s).
void stop_conversions() {
    intake_cancel();
    held_large = HeldImages();
    queue_stop();
}

void save_settings() {
    std::string why;
    save_settings_now(&why);  // too late for the screen: the log says it
    if (store_is_open(settings_handle)) store_close(settings_handle);
}

void shut_down() {
    save_settings();
    sleep_ms(1);
    kit_end();
}

// Windows may end the process as soon as the session's end is answered, wherever the loop then is (inside a dialog
// or an open menu), so the kit calls this from there: the same end as the loop's, without waiting for the loop.
void save_and_exit_at_session_end() {
    stop_conversions();
    save_settings();
    std::exit(0);
}

// Said once: on the picture and in the log, naming the copy made.
void note_damaged_settings(int recovered, const std::string& kept_as) {
    progress = ProgressView{};
    last_frame_ms = steady_ms();
    notice_left_ms = 0;
    if (recovered != 1) return;
    if (kept_as == damaged_settings_name)
        show_notice(txt_notice_damaged_settings, "");
    else
        show_notice(txt_notice_damaged_settings_kept_as, kept_as);
    log_append(conversion_settings.start_dir, join_path(conversion_settings.start_dir, settings_file_name),
               "refused as damaged; moved aside as " + kept_as + ", defaults in use");
}

}  // namespace

int run_shell() {
    log_forget_told_refusal();
    const StartPlace place = probe_machine();
    if (!place.failed_dir.empty()) {
        tell_start_directory_problem(place);
        return 1;
    }
    load_settings();
    check_upscaler_path();
    if (open_window() != 0) {
        // Close without saving: the file must stay as it was, but the memory is ours to give back.
        if (store_is_open(settings_handle)) store_close(settings_handle);
        return 1;
    }
    load_data_files();
    std::string kept_as;
    note_damaged_settings(recover_damaged_settings(&kept_as), kept_as);
    if (upscaler_path_excess > 0) tell_upscaler_path_too_long();
    build_menu(conversion_settings.eng);
    set_draw_behind_dialogs(draw_frame);
    set_session_end(save_and_exit_at_session_end);
    frame_loop();
    stop_conversions();
    shut_down();
    return 0;
}
