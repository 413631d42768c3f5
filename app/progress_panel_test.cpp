// Checks the progress area on the back buffer's pixels and its text helpers: names cut in the middle to fit,
// the bar's fill, the moving bar, and the five status lines left uncovered.
#include "app/progress_panel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/current_settings.h"
#include "app/frame_grab_test.h"
#include "app/status.h"
#include "platform/kit.h"
#include "platform/kit_test.h"

namespace {

// Also the row length of a grabbed frame: pixel (x, y) is f[y * width + x] throughout these tests.
constexpr int width = 512;
int brightness(uint32_t p) { return channel(p, 16) + channel(p, 8) + channel(p, 0); }
// The second condition keeps white text out: white is high in the channel at 0 as well, but just
// as high in the one at 16.
bool is_bar_blue(uint32_t p) { return channel(p, 0) > 200 && channel(p, 16) < 140; }

class ProgressTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The panels and both fonts are globals that
    // draw_status and draw_progress share, so they have to be loaded after kit_init and before the
    // first frame_with.
    static void SetUpTestSuite() {
        // The last argument, 0, keeps a platform already set in the environment, so a run on a
        // real display can still be asked for. It comes before kit_init so that the value is in
        // place when the kit starts.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        kit_test_set_pacing(false);
        ASSERT_EQ(kit_init(), 0);
        int background = load_image(MIRELO_STAGE_DIR "/spldat", 0);
        // Both panels are cut from one picture: rows 0 to 319 are the Japanese one, the next 320
        // rows the English one.
        panel_japanese = derive_image(0, 0, 512, 320, background);
        panel_english = derive_image(0, 320, 512, 320, background);
        status_font = load_font_data(MIRELO_STAGE_DIR "/font", 2);
        progress_font = load_font_data(MIRELO_STAGE_DIR "/font", 1);
        ASSERT_NE(progress_font, -1);
        // The pixel limits in the tests below count on this size; ProgressText sets the same one
        // on a font of its own.
        set_font_size(16, progress_font);
    }
    static void TearDownTestSuite() { kit_end(); }

    // Composes one frame as the tests compare it. The settings are reset first so that nothing
    // from an earlier call shows, and the status is drawn before the area because the area goes on
    // top of it. The language goes to both, to the status by way of the eng setting.
    Frame frame_with(const ProgressView& view, int language) {
        conversion_settings = ConversionSettings{};
        conversion_settings.eng = language;
        draw_status();
        draw_progress(view, language);
        return grab();
    }
    // The baseline for the comparisons: a default view is idle and has no notice, so draw_progress
    // adds nothing to the status.
    Frame status_only(int language) { return frame_with(ProgressView{}, language); }
};

// A total above 0 gives the filled bar, a total of 0 the moving one: running(3, 12) is a quarter
// full, running(0, 0) has no known progress. The other values are fixed, so two such frames differ
// just by what a test changes.
ProgressView running(int64_t done, int64_t total) {
    ProgressView view;
    view.mode = progress_running;
    view.file_name = "IMG_0001.JPG";
    view.number = 3;
    view.total = 12;
    view.elapsed_ms = 7200;
    view.bar_known = total > 0;
    view.done = done;
    view.bar_total = total;
    return view;
}

// A batch's summary with failures, the first named and said why in the up-scaler's words.
ProgressView failed_summary(int converted, int failed, const std::string& name, const std::string& reason) {
    // The failure's cause stays cause_none here; a test about the wording by kind sets it
    // afterwards.
    ProgressView view;
    view.mode = progress_summary;
    view.converted = converted;
    view.failed = failed;
    view.has_failure = failed > 0;
    view.failure_name = name;
    view.failure_reason = reason;
    return view;
}

// The bar's track runs from x 18 to 446 on the line at y 72..86.
constexpr int bar_left = 18, bar_right = 446, bar_y = 79;
// Counts blue pixels on one row halfway down the bar, leaving out a pixel of border at either end:
// x 19 to 444, so a full bar gives 426. The blue pixels need not be adjacent, so a piece anywhere
// on the track counts the same.
int blue_run(const Frame& f) {
    int count = 0;
    for (int x = bar_left + 1; x < bar_right - 1; x++) count += is_bar_blue(f[bar_y * width + x]) ? 1 : 0;
    return count;
}

TEST_F(ProgressTest, AnIdleViewLeavesTheFrameAsTheStatusPanelDrewIt) {
    ProgressView idle;
    for (int language : {0, 1}) EXPECT_EQ(frame_with(idle, language), status_only(language)) << language;
}

TEST_F(ProgressTest, TheStatusLinesStayVisibleInEveryMode) {
    ProgressView with_failure = running(3, 12);
    with_failure.has_failure = true;
    with_failure.failure_name = "broken.png";
    with_failure.failure_reason = "exit status 1";
    with_failure.log_file = "/home/someone/.local/share/mirelo_win_tandrup/mirelo_win_tandrup.log";
    ProgressView summary = failed_summary(12, 1, "broken.png", "exit status 1");
    // Every line a summary can have, each long.
    ProgressView full = summary;
    full.skipped = 6;
    full.failed = 2;
    full.place = place_both;
    full.place_folder = "/home/someone/.local/share/mirelo_win_tandrup/output";
    full.failure_name = "2026-12-13 holiday photos from the trip to the mountains IMG_0001.JPG";
    full.failure_cause = cause_not_started;
    full.log_file = with_failure.log_file;
    // The mode stays idle: a notice alone has to draw something and still keep clear of the status
    // lines.
    ProgressView notice;
    notice.notice = "first line\nsecond line";
    for (int language : {0, 1}) {
        Frame plain = status_only(language);
        for (const ProgressView& view : {with_failure, summary, full, notice}) {
            Frame f = frame_with(view, language);
            // Rows 156 to the bottom hold the status lines and must match pixel for pixel; row 155
            // is the last the area may touch.
            EXPECT_TRUE(std::equal(f.begin() + 156 * width, f.end(), plain.begin() + 156 * width))
                << "the area reaches the status lines, mode " << view.mode;
            // Without this the check above would also pass for a view that drew nothing at all.
            EXPECT_NE(f, plain) << "nothing drawn, mode " << view.mode;
        }
    }
}

TEST_F(ProgressTest, TheBackingDarkensThePictureSoWhiteTextReads) {
    Frame plain = status_only(0), f = frame_with(running(0, 0), 0);
    // A spot inside the area where no text or bar falls: right of "n of N", left of the time.
    int x = 300, y = 60;
    // The limit is on the sum of three channels: a spot of 600 must fall below 330. The 30 gives
    // the backing's own colour some room, and from a sum of 60 upwards an unchanged pixel fails.
    EXPECT_LT(brightness(f[y * width + x]), brightness(plain[y * width + x]) / 2 + 30);
}

// The columns of the name line (y 36..64) where two frames differ: what one drew there and the other did not.
std::vector<int> columns_differing(const Frame& a, const Frame& b) {
    // The columns come out in ascending order, one entry per column, so front() is the leftmost
    // drawn and back() the rightmost. The list is empty when the line is the same in both frames,
    // so callers assert that it is not before they use either end.
    std::vector<int> columns;
    for (int x = 0; x < width; x++)
        for (int y = 36; y < 64; y++)
            if (a[y * width + x] != b[y * width + x]) {
                columns.push_back(x);
                break;
            }
    return columns;
}

TEST_F(ProgressTest, TheDeviceEndsTheNameLineAndTheNameMakesRoomForIt) {
    // Faults guarded: the device not shown; drawn over the file name; the name not cut to leave it room.
    const std::string long_name = "2026-12-13 holiday photos from the trip to the mountains IMG_0001.JPG";
    auto view = [](const std::string& name, const std::string& device) {
        ProgressView v = running(3, 12);
        v.file_name = name;
        v.device = device;
        return v;
    };
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        for (const std::string device :
             {"processor, AMD EPYC 7B13 64-Core Processor, 2 threads", "NVIDIA GeForce RTX 3060 Laptop GPU (OpenCL)"}) {
            SCOPED_TRACE(device);
            // Neither name nor device, but the same bar, count and time, so what differs from it
            // on the name line is the text under test.
            const Frame blank = frame_with(view("", ""), language);
            const std::vector<int> device_columns = columns_differing(frame_with(view("", device), language), blank);
            ASSERT_FALSE(device_columns.empty()) << "no device shown";
            // The device may start 20 pixels left of the middle at most, at x 236, which leaves
            // the name nearly half the line.
            EXPECT_GE(device_columns.front(), 256 - 20) << "the device takes more than half the line";
            // Compared with a frame that already shows the device, so that the device's own
            // columns drop out and the name's remain.
            const std::vector<int> name_columns = columns_differing(frame_with(view(long_name, device), language),
                                                                    frame_with(view("", device), language));
            ASSERT_FALSE(name_columns.empty()) << "no name shown beside the device";
            EXPECT_LT(name_columns.back(), device_columns.front()) << "the name runs into the device";
            // The same name with no device must reach past the column where the device began: the
            // cut above comes from the device, not from a fixed limit.
            const std::vector<int> whole_line = columns_differing(frame_with(view(long_name, ""), language), blank);
            EXPECT_GT(whole_line.back(), device_columns.front()) << "without a device the name does not use the line";
        }
    }
}

// The column right of which the rows y0..y1 of two frames are the same: where one drew and the other did not.
int last_column_drawn(const Frame& f, const Frame& plain, int y0, int y1) {
    // Stays -1 when the rows are the same in both frames; y1 itself is not looked at.
    int last = -1;
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < width; x++)
            if (f[y * width + x] != plain[y * width + x] && x > last) last = x;
    return last;
}

TEST_F(ProgressTest, AFailureIsWordedByItsKindInTheWindowsLanguage) {
    // Faults guarded: the up-scaler's English message shown in the Japanese window, cut to "mirelo-converter: /…";
    // the kinds worded alike; the log's place not shown.
    auto failed = [](FailureCause cause, const std::string& reason, const std::string& log) {
        ProgressView v = failed_summary(1, 1, "IMG_0003.JPG", reason);
        v.failure_cause = cause;
        v.log_file = log;
        return v;
    };
    const std::string said = "mirelo-converter: /home/someone/Pictures/IMG_0003.JPG: the file is cut short";
    const std::string log = "/start/mirelo_win_tandrup.log";
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        const Frame damaged = frame_with(failed(cause_damaged, said, log), language);
        // The cause is the same and the reason differs, so equal frames show that the reason's
        // text does not reach the picture for this kind.
        EXPECT_EQ(damaged, frame_with(failed(cause_damaged, "exit status 1", log), language))
            << "the up-scaler's own words drawn, not the kind";
        for (FailureCause other : {cause_not_picture, cause_cannot_write, cause_too_large, cause_out_of_memory,
                                   cause_crashed, cause_stopped, cause_other})
            EXPECT_NE(damaged, frame_with(failed(other, said, log), language)) << "kind " << other << " worded alike";
        EXPECT_NE(damaged, frame_with(failed(cause_damaged, said, ""), language)) << "the log's path not shown";
        EXPECT_NE(damaged, frame_with(failed(cause_damaged, said, log), 1 - language)) << "one wording for both";
    }
}

TEST_F(ProgressTest, TheSummaryCountsTheSkippedAndNamesThePlace) {
    ProgressView plain;
    plain.mode = progress_summary;
    plain.converted = 14;
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        ProgressView skipped = plain;
        skipped.skipped = 6;
        EXPECT_NE(frame_with(skipped, language), frame_with(plain, language)) << "the skipped pictures not counted";
        ProgressView placed = plain;
        placed.place = place_beside_one;
        placed.place_folder = "/home/someone/Pictures/2026-12-13 holiday photos from the trip to the mountains";
        const Frame with_place = frame_with(placed, language);
        EXPECT_NE(with_place, frame_with(plain, language)) << "where the results went not said";
        // The folder's end is kept and fits the area's width.
        EXPECT_LE(last_column_drawn(with_place, frame_with(plain, language), 60, 90), 496)
            << "the folder runs off the area";
        // The folder is already too long for the line, so a change at its very end shows up only
        // if the cut is made at the front.
        placed.place_folder += "/more";
        EXPECT_NE(frame_with(placed, language), with_place) << "the end of the folder's path cut off";
    }
}

TEST(ProgressText, CuttingFromTheFrontKeepsTheEnd) {
    // This suite does not use the ProgressTest fixture, so it starts and ends the kit itself and
    // loads its own font.
    ASSERT_EQ(kit_init(), 0);
    int font = load_font_data(MIRELO_STAGE_DIR "/font", 1);
    set_font_size(16, font);
    const std::string path = "/home/someone/.local/share/mirelo_win_tandrup/output";
    const std::string japanese = "/ホーム/写真/とても長い日本語のフォルダ名で幅に収まらない/出力";
    for (const std::string& text : {path, japanese}) {
        for (int room : {120, 200, 300}) {
            std::string shown = elide_front(text, font, room);
            EXPECT_LE(text_width(font, shown.c_str()), room) << text;
            // The mark is three bytes in UTF-8, hence the 3 here and in substr. The assertion
            // stops the test before substr, which would throw on a string shorter than that.
            ASSERT_EQ(shown.compare(0, 3, "\u2026"), 0) << "no mark where it was cut: " << shown;
            std::string tail = shown.substr(3);
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "not the text's end";
            // With the limit above, a room of 120 accepts widths from 101 to 120. The slack is
            // needed because whole characters are dropped, and a Japanese one is wide.
            EXPECT_GT(text_width(font, shown.c_str()), room - 20) << "cut far more than needed";
        }
        EXPECT_EQ(elide_front(text, font, 2000), text) << "a text that fits was cut";
    }
    // One pixel does not hold even the mark, and the result is then empty, not a mark that sticks
    // out.
    EXPECT_EQ(elide_front(path, font, 1), "");
    kit_end();
}

// fault is the message when the case fails; fraction is the share of the track expected after done
// is held between 0 and total.
struct BarCase {
    const char* fault;
    int64_t done, total;
    double fraction;
};

TEST_F(ProgressTest, TheBarFillsByDoneOverTotal) {
    const std::vector<BarCase> cases = {
        {"nothing done shows filled", 0, 12, 0.0},
        {"a quarter not a quarter", 3, 12, 0.25},
        {"done past total overflows the track", 20, 12, 1.0},
        {"negative done draws backwards", -4, 12, 0.0},
        {"huge totals overflow the arithmetic", int64_t(1) << 40, int64_t(1) << 41, 0.5},
    };
    // The 426 columns that blue_run looks at, so a fraction of 1 stands for all of them.
    const int track = bar_right - bar_left - 2;
    for (const BarCase& c : cases) {
        int filled = blue_run(frame_with(running(c.done, c.total), 1));
        // The three pixels allow for rounding and the bar's edges: 3 of 12 expects 106.5, so 104
        // to 109 pass; 20 of 12 needs at least 423, and -4 of 12 at most 3.
        EXPECT_NEAR(filled, c.fraction * track, 3) << c.fault;
    }
}

TEST_F(ProgressTest, WithoutProgressLinesTheBarMovesAndHoldsStillBetweenSteps) {
    // Only clock_ms changes between these frames; the elapsed time is fixed in running, so a
    // difference can come from the bar alone.
    auto at = [&](int64_t clock) {
        ProgressView view = running(0, 0);
        view.clock_ms = clock;
        return frame_with(view, 0);
    };
    // 400 and 410 fall within one step of the movement and must give the same frame; 800 is far
    // enough on to show another position.
    Frame a = at(400), b = at(410), c = at(800);
    EXPECT_GT(blue_run(a), 60) << "no moving piece";
    EXPECT_LT(blue_run(a), 200) << "the moving piece fills the track";
    EXPECT_EQ(a, b) << "frames within one step differ: an idle-looking frame would still repaint";
    EXPECT_NE(a, c) << "the bar does not move";
}

TEST_F(ProgressTest, ElidingKeepsBothEndsAndFits) {
    const std::string long_name = "2026-12-13 holiday photos from the trip to the mountains with everyone IMG_0001.JPG";
    const std::string japanese = "とても長い日本語のファイル名で、ウィンドウの幅には到底収まらない写真の名前.png";
    // The byte E9 opens a three-byte character in UTF-8, but ".p" follows. A cut that trusted it
    // would swallow the start of the extension.
    const std::string latin1 = std::string(60, 'a') + "caf\xE9.png";
    struct Case {
        const char* fault;
        std::string text;
        int max_width;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"a short name cut", "cat.png", 400, true},
        {"a long name not cut", long_name, 300, false},
        {"a Japanese name cut inside a character", japanese, 250, false},
        {"a name that is not UTF-8 lost its end", latin1, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        std::string shown = elide_middle(c.text, progress_font, c.max_width);
        EXPECT_LE(text_width(progress_font, shown.c_str()), c.max_width);
        if (c.whole) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        // A byte offset, and also the length of the front that was kept. None of the names holds
        // the mark itself, so the first one found is the cut.
        size_t cut = shown.find("\u2026");
        ASSERT_NE(cut, std::string::npos);
        EXPECT_GT(cut, 3u) << "the front is gone";
        EXPECT_EQ(c.text.compare(0, cut, shown, 0, cut), 0) << "the front is not the name's front";
        std::string tail = shown.substr(cut + 3);
        // Four bytes are the length of ".JPG" and ".png", the least that still tells the file's
        // type.
        EXPECT_GE(tail.size(), 4u) << "the end (the extension) is gone";
        EXPECT_EQ(c.text.substr(c.text.size() - tail.size()), tail);
        // Twice the slack of the front cut, since characters are dropped around a gap with text on
        // both sides: at 300 the result must be wider than 260.
        EXPECT_GT(text_width(progress_font, shown.c_str()), c.max_width - 40) << "cut far more than needed";
        // Whole UTF-8 characters: the front ends and the tail starts on a character boundary.
        EXPECT_NE(static_cast<unsigned char>(tail[0]) & 0xC0, 0x80);
    }
    EXPECT_EQ(elide_middle("abcdef", progress_font, 1), "") << "nothing fits, yet something was drawn";
}

// Needs no kit, as neither helper measures or draws text. Times round down to whole seconds and
// negative ones count as zero; 754000 ms is 754 s, 12 minutes and 34 seconds, and the hours appear
// once there is one.
TEST(ProgressText, ElapsedTimeAndFileName) {
    const std::vector<std::pair<int64_t, const char*>> times = {
        {0, "0:00"},       {999, "0:00"},        {7200, "0:07"}, {60000, "1:00"},
        {754000, "12:34"}, {3723000, "1:02:03"}, {-5, "0:00"}};
    for (const auto& t : times) EXPECT_EQ(format_elapsed(t.first), t.second) << t.first;
    EXPECT_EQ(file_name_of("/pics/a b/cat.jpg"), "cat.jpg");
    EXPECT_EQ(file_name_of("cat.jpg"), "cat.jpg");
    // Nothing follows the last separator, so a folder's path that ends in one gives an empty name.
    EXPECT_EQ(file_name_of("/pics/"), "");
}

}  // namespace
