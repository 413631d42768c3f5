// Every text the user sees, in Japanese and in English, as UTF-8.
#include "app/texts.h"

// Only 0 means Japanese; 1, 2 or -1 all give English, the same rule draw_status applies to eng.
// The result is the pointer held in the text, not a copy, so the caller must not free it.
const char* text_in(const Text& text, int language) { return language == 0 ? text.ja : text.en; }

// A const at namespace scope is private to its file unless declared extern beforehand, so a new
// text needs its declaration in app/texts.h before other files can use it.
const Text txt_menu_file = {"ファイル・実行", "File"};
const Text txt_item_select = {"画像を選択して拡大", "Image select and execute"};
const Text txt_item_cancel = {"変換を中止", "Cancel conversions"};
const Text txt_item_exit = {"終了", "Exit"};
const Text txt_menu_noise = {"ノイズ除去", "Anti_noise"};
// The three noise words also fill the status panel, where the setting's value 0, 1 or 2 picks them
// in this order. Rewording one changes the panel and the lines status_test.cpp expects.
const Text txt_item_noise_none = {"なし", "None"};
const Text txt_item_noise_low = {"弱", "Low"};
const Text txt_item_noise_high = {"強", "High"};
const Text txt_menu_scale = {"拡大倍率", "Scale"};
// Shared with the status panel as well: values 0 to 3 pick x1.0, x1.5, x1.6 and x2.0, and a value
// outside that range shows x2.0.
const Text txt_item_scale_1_0 = {"拡大しない", "x1.0"};
const Text txt_item_scale_1_5 = {"1.5倍", "x1.5"};
const Text txt_item_scale_1_6 = {"1.6倍", "x1.6"};
const Text txt_item_scale_2_0 = {"2.0倍", "x2.0"};
const Text txt_menu_cpu = {"CPU", "CPU"};
// Unlike noise and scale, the core, output and warning items have separate shorter words for the
// status panel, the txt_word_ texts further down.
const Text txt_item_core_half = {"コアを半分使う", "Half"};
const Text txt_item_core_all_but_one = {"コアを1個残して全部使う", "Almost all"};
const Text txt_item_core_all = {"全力でぶっぱ", "Full Power!!!!"};
const Text txt_menu_output = {"出力先", "Output"};
const Text txt_item_output_same = {"元画像と同じフォルダへ出力", "Same folder of Input file"};
const Text txt_item_output_folder = {"outputフォルダに出力", "\"output\" folder"};
const Text txt_menu_warning = {"警告", "Warning"};
const Text txt_item_warning_show = {"大きい画像を変換する前に警告する", "Show warning"};
const Text txt_item_warning_hide = {"警告を表示しない", "Not show warning"};
const Text txt_menu_language = {"Language", "Language"};
const Text txt_item_japanese = {"日本語", "Japanese"};
const Text txt_item_english = {"English", "English"};
const Text txt_placeholder = {"_", "_"};
// The five status formats each take exactly one string, the word draw_status picks: "Anti Noise -
// %s" with "None" gives "Anti Noise - None" and a full-width space. Both languages must keep the
// same conversions, since the arguments are passed without regard to the language.
const Text txt_status_noise = {"ノイズ除去 %s　", "Anti Noise - %s　"};
const Text txt_status_scale = {"拡大倍率… %s　", "Zoom Scale - %s　"};
const Text txt_status_core = {"使用コア数 %s　", "Thread num - %s　"};
const Text txt_status_output = {"出力先…… %s　", "Output dir - %s　"};
// The two spaces before the dash count: status_test.cpp compares the drawn line pixel by pixel.
const Text txt_status_warning = {"警告……… %s　", "Warning  - %s　"};
// Picked by the core setting's value 0, 1 or 2. The last word also serves values out of range, so
// a stored 9 shows "All".
const Text txt_word_core_half = {"半分", "Half"};
const Text txt_word_core_all_but_one = {"沢山", "Almost all"};
const Text txt_word_core_all = {"全部", "All"};
const Text txt_word_output_same = {"元画像と同じ", "Same folder"};
// There is no space after the closing quote, and the test's expected line has none either.
const Text txt_word_output_folder = {"outputフォルダ", "\"output\"folder"};
const Text txt_word_warning_show = {"する", "Show"};
const Text txt_word_warning_hide = {"しない", "Not show"};
const Text txt_dialog_title = {"拡大する画像を選択してください", "Select a image"};
// Neighbouring literals are joined by the compiler, so the break inside the Japanese sentence does
// not show. The comma alone separates the languages; without it both would run together into the
// first one.
const Text txt_warn_text = {
    "サイズの大きな画像が指定されました。\nこのまま継続するとやたら時間が掛かったりエラー落ちする可能性があります。\nそ"
    "れでも変換を実行しますか？(ﾟωﾟ)",
    "Large image has been selected.\nIt will request the high spec.\nDo you still want to convert?"};
const Text txt_window_title = {"mirelo_win_tandrup", "mirelo_win_tandrup"};

const Text txt_progress_converting = {"変換中", "Converting"};
// Two integers, in the same order in both languages: 3 and 10 give "3 of 10". A translation that
// needs them the other way round cannot simply swap the words.
const Text txt_progress_of = {"%d / %d 件目", "%d of %d"};
const Text txt_progress_failed = {"失敗", "Failed"};
const Text txt_progress_done = {"完了", "Done"};
const Text txt_progress_cancelled = {"中止しました", "Cancelled"};
// Takes the converted count, then the failed count. The variant with skipped pictures further down
// puts its extra number between them, so the two formats cannot share one argument list.
const Text txt_progress_summary = {"%d 件変換、%d 件失敗", "%d converted, %d failed"};
// Ends in a space so that a name can follow directly; the same holds for the other labels here
// that end in a space.
const Text txt_progress_device = {"処理装置: ", "on "};
const Text txt_notice_damaged_settings = {
    "設定ファイル option.bini が壊れていたため\noption.bini.damaged に移し、初期設定で始めました",
    "The settings file option.bini was damaged:\nkept as option.bini.damaged, defaults in use"};
const Text txt_progress_summary_skipped = {"%d 件変換、%d 件スキップ、%d 件失敗",
                                           "%d converted, %d skipped, %d failed"};
// The time is passed as finished text, not as a number.
const Text txt_progress_time_left = {"残り約 %s", "about %s left"};
// The string comes first and the integer second; swapping them would make the formatter read a
// number as a pointer. "the processor" and 4 give "on the processor, 4 threads".
const Text txt_progress_on_processor = {"%s（%dスレッド）", "on %s, %d threads"};
// The count is written into the text, so this one takes the name only.
const Text txt_progress_on_processor_one = {"%s（1スレッド）", "on %s, 1 thread"};
const Text txt_progress_processor = {"CPU", "the processor"};
const Text txt_progress_first_failed = {"最初の失敗", "First failed"};
const Text txt_progress_log = {"ログ: ", "Log: "};
const Text txt_place_beside_one = {"保存先（元画像と同じ）: ", "Saved beside the pictures: "};
// A complete sentence with nothing to follow, unlike its neighbours, which end in a space ready
// for a path.
const Text txt_place_beside_many = {"保存先: それぞれ元画像と同じフォルダ", "Saved beside each picture, in its folder"};
const Text txt_place_output = {"保存先: ", "Saved in "};
const Text txt_place_both = {"保存先: 元画像と同じフォルダと ", "Saved beside the pictures and in "};
// The causes are short phrases without conversions, capital or full stop, so they can stand after
// other text on a line.
const Text txt_cause_damaged = {"途中で切れているか壊れています", "cut short or damaged"};
const Text txt_cause_not_picture = {"画像でないか、読めない形式です", "not a picture, or a kind it cannot read"};
const Text txt_cause_cannot_write = {"出力ファイルを書き込めません", "the output cannot be written"};
const Text txt_cause_too_large = {"画像が大きすぎます", "too large"};
const Text txt_cause_out_of_memory = {"メモリが足りません", "out of memory"};
const Text txt_cause_device = {"選んだ処理装置でエラーが起きました", "the chosen device failed"};
const Text txt_cause_model = {"変換モデルのファイルがないか壊れています", "a model file is missing or damaged"};
const Text txt_cause_usage = {"変換ソフトが指定を受け付けません", "the up-scaler refused its options"};
const Text txt_cause_crashed = {"変換ソフトが異常終了しました", "the up-scaler crashed"};
const Text txt_cause_stopped = {"変換ソフトが外から止められました", "the up-scaler was stopped"};
const Text txt_cause_not_started = {"変換ソフトがないか起動できません", "the up-scaler is missing or cannot start"};
const Text txt_cause_no_output = {"変換ソフトが結果を書きませんでした", "the up-scaler wrote no result"};
const Text txt_cause_not_a_file = {"ファイルではありません", "not a file"};
const Text txt_cause_empty_file = {"空のファイルです", "an empty file"};
const Text txt_cause_unreadable = {"画像として読めません", "not a readable picture"};
const Text txt_cause_other = {"変換ソフトがエラーで終了しました", "the up-scaler failed"};

// Each row pairs a label with its patterns, separated by semicolons. The size 3 is part of the
// type, so a new row means changing it here and in the declaration.
const DialogFilter txt_dialog_filter[3] = {
    {"JPEG Image(*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
    {"PNG Image(*.png)", "*.png"},
    {"All(*.*)", "*.*"},
};
const char* const txt_dialog_default_ext = "jpg";
const Text txt_dialog_filter_images = {"画像", "Images"};
// Wider than the JPEG and PNG rows above: it also takes bmp, gif, tif, tiff and webp.
const char* const txt_dialog_images_pattern = "*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff;*.webp";

const Text txt_notice_settings_not_saved = {"設定を option.bini に保存できませんでした：\n%s",
                                            "The settings could not be saved in option.bini:\n%s"};
// Takes the name of the kept file as a string, whereas txt_notice_damaged_settings has
// option.bini.damaged written in and takes no argument.
const Text txt_notice_damaged_settings_kept_as = {
    "設定ファイル option.bini が壊れていたため\n%s に移し、初期設定で始めました",
    "The settings file option.bini was damaged:\nkept as %s, defaults in use"};
const Text txt_notice_log_refused = {
    "mirelo_win_tandrup.log が通常のファイルでない\n（パイプや装置など）ため、失敗を記録しません",
    "mirelo_win_tandrup.log is not a plain file\n(a pipe or a device): failures are not logged"};
// The excess length is a %s, so the number must be turned into text before it is passed.
const Text txt_notice_folder_too_long = {
    "プログラムのフォルダのパスが長すぎて変換できません\n（上限を %s 文字超過）。短いパスの場所へ移してください",
    "The program's folder path is too long to convert\n(%s over the limit): move the program to a shorter path"};

const Text txt_drop_nothing_to_convert = {"変換する画像なし", "Nothing to convert in"};
const Text txt_drop_nothing_why_1 = {"フォルダに変換できる画像がありませんでした。",
                                     "The dropped folder holds no image to convert."};
const Text txt_drop_nothing_why_2 = {"変換済みの画像、隠しファイル、画像以外は除きます。",
                                     "Earlier results, hidden and other files are left alone."};
const Text txt_warn_text_many = {
    "サイズの大きな画像が%d枚指定されました(512×512以上)"
    "。\nこのまま継続するとやたら時間が掛かったりエラー落ちする可能性があります。\nそれでも全部変換を実行しますか？("
    "ﾟωﾟ)",
    "%d images are 512\u00d7512 or larger.\nThey will request the high spec.\nDo you still want to convert them all?"};

// The Japanese literal is split between % and s; joining happens at compile time, so the formatter
// still sees one %s. The folder's path fills it, on a line of its own.
const Text txt_start_dir_is_a_file = {
    "設定と出力を置くフォルダ\n%"
    "s\nを作れません。同じ名前のファイルがあります。\nそのファイルを移すか名前を変えてから、もう一度起動してください。",
    "The folder for the settings and the output,\n%s,\ncannot be made: a file of that name is in the way.\nMove or "
    "rename that file, then start the program again."};
const Text txt_start_dir_too_long = {
    "フォルダ\n%"
    "s\nはパスが長すぎて使えません。\nプログラムを短いパスのフォルダに移してから、もう一度起動してください。",
    "The folder\n%s\nhas too long a path to work in.\nMove the program to a folder with a shorter path, then start it "
    "again."};
// Takes the folder's path like the two texts before it, so one call can serve whichever of the
// three is chosen.
const Text txt_start_dir_unusable = {"設定と出力を置くフォルダ\n%s\nを作ることも開くこともできません。",
                                     "The folder for the settings and the output,\n%s,\ncannot be made or opened."};
