// Checks the interface texts: the characters that are easily mistaken, the status formats, unique menu labels.
#include "app/texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Counts matches that don't overlap, since each search resumes just past the last hit: "..." is
// found twice in six dots and once in four. The piece must not be empty: an empty one matches at
// the same place again and the loop never ends. The comparison is by bytes, which is sound for
// UTF-8 because one character's encoding never begins inside another's.
int count_of(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) n++;
    return n;
}

// One expectation: the character must occur exactly count times in text, and a count of 0 forbids
// it. The fault is the message printed when the numbers differ, so it names the likely typing
// mistake.
struct CharCase {
    const char* fault;
    const char* text;
    const char* character;  // UTF-8
    int count;
};

TEST(Texts, EasilyMistakenCharactersAppearExactlyWhereTheyBelong) {
    // The u8 literals convert to const char* only up to C++17; from C++20 their elements are
    // char8_t and this table would not compile as it stands.
    const std::vector<CharCase> cases = {
        {"middle dot typed as U+00B7 or a half-width dot", txt_menu_file.ja, u8"\u30FB", 1},
        {"middle dot left in as the Latin one", txt_menu_file.ja, u8"\u00B7", 0},
        {"scale format ellipsis missing or three dots", txt_status_scale.ja, u8"\u2026", 1},
        {"output format with one ellipsis instead of two", txt_status_output.ja, u8"\u2026", 2},
        {"warning format with two ellipses instead of three", txt_status_warning.ja, u8"\u2026", 3},
        {"ellipsis typed as three ASCII dots", txt_status_warning.ja, "...", 0},
        {"ideographic full stop missing from the warning", txt_warn_text.ja, u8"\u3002", 2},
        {"full-width question mark typed as ASCII", txt_warn_text.ja, u8"\uFF1F", 1},
        {"half-width sound mark typed as the full-width one", txt_warn_text.ja, u8"\uFF9F", 2},
        {"full-width sound mark slipped in", txt_warn_text.ja, u8"\u309C", 0},
        {"omega typed as a Latin w", txt_warn_text.ja, u8"\u03C9", 1},
        {"emoticon not at the very end", txt_warn_text.ja, u8"\uFF1F(\uFF9F\u03C9\uFF9F)", 1},
        {"warning lines not split by line feeds", txt_warn_text.ja, "\n", 2},
        {"English warning lines not split by line feeds", txt_warn_text.en, "\n", 2},
    };
    // EXPECT rather than ASSERT, so one run reports every mistaken text instead of stopping at the
    // first.
    for (const CharCase& c : cases) EXPECT_EQ(count_of(c.text, c.character), c.count) << c.fault;
}

TEST(Texts, EveryStatusFormatEndsInAnIdeographicSpaceAndTakesOneWord) {
    const std::string ideographic_space = u8"\u3000";
    const Text* formats[] = {&txt_status_noise, &txt_status_scale, &txt_status_core, &txt_status_output,
                             &txt_status_warning};
    for (const Text* format : formats) {
        for (int language : {0, 1}) {
            std::string text = text_in(*format, language);
            SCOPED_TRACE(text);
            // Must stop the test here: U+3000 takes three bytes, so for a shorter text the
            // subtraction below would wrap around and substr would throw std::out_of_range.
            ASSERT_GE(text.size(), ideographic_space.size());
            EXPECT_EQ(text.substr(text.size() - ideographic_space.size()), ideographic_space)
                << "trailing space lost or made ASCII";
            EXPECT_EQ(count_of(text, "%"), 1) << "a second conversion would read a missing argument";
            // Together with the count above this proves that the only percent sign belongs to a
            // %s: "%d" passes the first check but fails here, and "%%" already counts as two
            // there.
            EXPECT_EQ(count_of(text, "%s"), 1);
            if (language == 0) {
                // Both checks are needed, because " %s" is also found inside "  %s": this one
                // rules out a second blank, the next one demands the first.
                EXPECT_EQ(count_of(text, "  %s"), 0) << "two blanks before the word";
                EXPECT_EQ(count_of(text, " %s"), 1) << "no blank before the word";
            }
        }
    }
}

struct SpacingCase {
    const char* fault;
    const char* text;
    const char* expected;
};

// Compares whole strings, so a blank gained or lost anywhere fails, which counting single
// characters would not show.
TEST(Texts, BlanksAndQuotesStandAsWritten) {
    const std::vector<SpacingCase> cases = {
        {"English warning format lost its second blank", txt_status_warning.en, "Warning  - %s\u3000"},
        {"status word of the output folder got a blank", txt_word_output_folder.en, "\"output\"folder"},
        {"menu item of the output folder lost its blank", txt_item_output_folder.en, "\"output\" folder"},
        {"English noise menu written with a blank", txt_menu_noise.en, "Anti_noise"},
        {"placeholder differs between languages", txt_placeholder.ja, "_"},
        {"dialog filter pattern lost the jpeg extension", txt_dialog_filter[0].pattern, "*.jpg;*.jpeg"},
        {"default extension carries a dot", txt_dialog_default_ext, "jpg"},
    };
    for (const SpacingCase& c : cases) EXPECT_STREQ(c.text, c.expected) << c.fault;
}

// The progress texts go through printf with ints: a %s or a missing %d would read what is not there.
struct FormatCase {
    const Text* text;
    // How many %d the text must hold; 0 means it may contain no percent sign at all.
    int ints;
};

TEST(Texts, ProgressFormatsTakeTheirNumbersInBothLanguages) {
    const std::vector<FormatCase> cases = {
        {&txt_progress_of, 2},
        {&txt_progress_summary, 2},
        {&txt_progress_converting, 0},
        {&txt_progress_failed, 0},
        {&txt_progress_done, 0},
        {&txt_progress_cancelled, 0},
        {&txt_notice_damaged_settings, 0},
        {&txt_dialog_filter_images, 0},
        {&txt_item_cancel, 0},
        {&txt_progress_device, 0},
        {&txt_notice_log_refused, 0},
    };
    for (const FormatCase& c : cases) {
        for (int language : {0, 1}) {
            std::string text = text_in(*c.text, language);
            SCOPED_TRACE(text);
            // An empty text would satisfy every case that expects no numbers, so it is ruled out
            // separately.
            EXPECT_FALSE(text.empty());
            // Equal totals for "%" and "%d" mean that each percent sign starts a %d. With ints at
            // 2, "%d of %s" passes this line with two signs but fails the next with one.
            EXPECT_EQ(count_of(text, "%"), c.ints);
            EXPECT_EQ(count_of(text, "%d"), c.ints);
        }
    }
    // The counts cannot tell which number comes first, so the wording is pinned: swapping
    // converted and failed would still give two %d.
    EXPECT_STREQ(txt_progress_summary.en, "%d converted, %d failed");
    EXPECT_STREQ(txt_item_cancel.ja, "変換を中止");
    EXPECT_STREQ(txt_item_cancel.en, "Cancel conversions");
    EXPECT_EQ(count_of(txt_notice_damaged_settings.ja, "option.bini.damaged"), 1) << "the notice must name the file";
    EXPECT_EQ(count_of(txt_notice_damaged_settings.en, "option.bini.damaged"), 1) << "the notice must name the file";
}

TEST(Texts, TheImagesFilterListsEveryImageKindOnce) {
    EXPECT_STREQ(txt_dialog_filter_images.ja, "画像");
    EXPECT_STREQ(txt_dialog_filter_images.en, "Images");
    // The closing semicolon keeps "*.tif" from also matching the start of "*.tiff". The last kind
    // in the pattern has none of its own, so one is appended before counting. A kind missing from
    // this list is not checked.
    for (const char* kind : {"*.jpg;", "*.jpeg;", "*.png;", "*.bmp;", "*.gif;", "*.tif;", "*.tiff;", "*.webp;"})
        EXPECT_EQ(count_of(std::string(txt_dialog_images_pattern) + ";", kind), 1) << kind;
}

TEST(Texts, AnyNonZeroLanguageIsEnglish) {
    // The values beyond 1 catch a text_in that compares with 1 or uses the language as an array
    // index.
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "終了"}, {1, "Exit"}, {2, "Exit"}, {-1, "Exit"}, {2147483647, "Exit"}};
    for (const auto& c : cases) EXPECT_STREQ(text_in(txt_item_exit, c.first), c.second) << "language " << c.first;
}

// Items are found by their text, first match winning: two equal labels in one bar would hijack each other.
TEST(Texts, MenuLabelsAreUniqueWithinALanguage) {
    // Kept by hand: a new menu label is compared with the others only once it is added here.
    const Text* labels[] = {&txt_menu_file,          &txt_item_select,     &txt_item_exit,
                            &txt_menu_noise,         &txt_item_noise_none, &txt_item_noise_low,
                            &txt_item_noise_high,    &txt_menu_scale,      &txt_item_scale_1_0,
                            &txt_item_scale_1_5,     &txt_item_scale_1_6,  &txt_item_scale_2_0,
                            &txt_menu_cpu,           &txt_item_core_half,  &txt_item_core_all_but_one,
                            &txt_item_core_all,      &txt_menu_output,     &txt_item_output_same,
                            &txt_item_output_folder, &txt_menu_warning,    &txt_item_warning_show,
                            &txt_item_warning_hide,  &txt_menu_language,   &txt_item_japanese,
                            &txt_item_english,       &txt_placeholder,     &txt_item_cancel};
    for (int language : {0, 1}) {
        // Starts empty for each language, so a label may read the same in both; insert reports
        // false when the text is already in the set.
        std::set<std::string> seen;
        for (const Text* label : labels)
            EXPECT_TRUE(seen.insert(text_in(*label, language)).second)
                << "duplicate label " << text_in(*label, language);
    }
}

}  // namespace

// The settings-file notices go through printf with one text: a %d or a second % would read what is not there.
TEST(Texts, SettingsFileNoticesTakeOneTextAndNameTheFile) {
    for (const Text* notice : {&txt_notice_settings_not_saved, &txt_notice_damaged_settings_kept_as}) {
        for (int language : {0, 1}) {
            std::string text = text_in(*notice, language);
            SCOPED_TRACE(text);
            EXPECT_EQ(count_of(text, "%"), 1);
            EXPECT_EQ(count_of(text, "%s"), 1);
            // Exactly one line feed makes two lines, and one at the very end would count as well.
            EXPECT_EQ(count_of(text, "\n"), 1) << "a notice has two lines";
            // Also matches inside longer names such as "option.bini.damaged", so a notice that
            // spelled out both names would count two and fail.
            EXPECT_EQ(count_of(text, "option.bini"), 1) << "the notice must name the file";
        }
    }
}
