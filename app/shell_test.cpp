// Drives whole runs of the program (start-up, frames, shutdown) through the kit's frame hook, in a temporary
// start directory with spldat, font and the stand-in up-scaler, which notes what it was asked to convert.
#include "app/shell.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/current_settings.h"
#include "app/progress_status.h"
#include "bini/store.h"
#include "convert/conversion_queue.h"
#include "convert/folder_walk.h"
#include "platform/kit_test.h"
#include "platform/dialogs.h"
#include "platform/services.h"
#include "test_support/file_bytes.h"
#include "test_support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A 1x1 picture every reader takes, converted at once by the shipped up-scaler.
const std::string tiny_png = read_file(ONE_PIXEL_PNG);

// What the current run's hooks do and saw.
struct Script {
    // Set by run() for each run and called last in frame_hook. The tests' lambdas hold references
    // to their own locals, so one must not be called after its test has ended.
    std::function<void(int)> on_frame;
    int last_frame = -1;
    // Taken afresh at frame 0, so a test with several runs gives each run the whole time limit.
    int64_t started_ms = 0;
    std::vector<std::string> dialog_answer;
    std::string dialog_moves_to;  // the real dialog may leave the working directory elsewhere
    int dialog_calls = 0;
    std::string dialog_title;
    std::vector<FileFilter> dialog_filters;
};
// Global because both hooks are plain functions that carry no state of their own. SetUp clears it
// once per test, not per run, so dialog answers and counts last from one run of a test to the
// next.
Script script;

// A run that never ends is a failure, not a hang.
constexpr int64_t run_limit_ms = 60000;  // generous: 300 jobs under the sanitizers on a loaded machine took 19 s

// Past the time limit it asks for the window to close instead of failing here: run_shell then
// returns and the test's own expectations show what never happened. The step function is still
// called in that frame, so a step must bear being called after the close request.
void frame_hook(int frame) {
    script.last_frame = frame;
    if (frame == 0) script.started_ms = steady_ms();
    if (steady_ms() - script.started_ms > run_limit_ms) kit_test_close_window();
    if (script.on_frame) script.on_frame(frame);
}

// Nothing waits for admission, nothing is queued or running.
bool all_done() { return !queue_status().busy && !intake_pending(); }

// Stands in for the file dialog: notes how it was called, moves the working directory if the
// script says so, then returns the prepared picks. A failed chdir is reported with ADD_FAILURE
// because a fatal assertion cannot be used in a function that returns a value.
std::vector<std::string> dialog_hook(const std::string& title, const std::vector<FileFilter>& filters) {
    script.dialog_calls++;
    script.dialog_title = title;
    script.dialog_filters = filters;
    if (!script.dialog_moves_to.empty() && chdir(script.dialog_moves_to.c_str()) != 0) ADD_FAILURE();
    return script.dialog_answer;
}

// Whether some run's hidden temporary file for output (".NAME.PID.part") is beside it.
bool temp_file_beside(const fs::path& output) {
    const std::string prefix = "." + output.filename().string() + ".";
    for (const fs::directory_entry& e : fs::directory_iterator(output.parent_path())) {
        const std::string name = e.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && e.path().extension() == ".part") return true;
    }
    return false;
}

// Counts hits that do not overlap, since the search goes on behind each hit: "aa" is found once in
// "aaa". The piece must not be empty, or the search would stay at one place for ever. With "\n" it
// gives the number of finished lines in a log.
int count_in(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) n++;
    return n;
}

class ShellTest : public ::testing::Test {
protected:
    fs::path dir;
    fs::path old_cwd;

    // The last argument 0 keeps a platform already set in the environment; offscreen is only the
    // fallback that lets the tests run without a display.
    static void SetUpTestSuite() { setenv("QT_QPA_PLATFORM", "offscreen", 0); }

    void SetUp() override {
        dir = make_temp_folder("mirelo_shell");
        ASSERT_FALSE(dir.empty());
        fs::copy_file(MIRELO_STAGE_DIR "/spldat", dir / "spldat");
        fs::copy_file(MIRELO_STAGE_DIR "/font", dir / "font");
        fs::create_directories(dir / "mirelo-converter");
        fs::create_directories(dir / "pics");
        fs::copy_file(STAND_IN_UPSCALER, dir / "mirelo-converter" / "mirelo-converter_x64");
        // Each run is noted in runs; "fail" in the name fails, "slow" writes part of its output and hangs. The part
        // goes where the shipped up-scaler keeps it, a hidden file named by its process id beside the output.
        write_file(dir / "mirelo-converter" / "orders",
                   "when fail\nstderr bad pixel data\nexit 3\n"
                   "when slow\ntemp\nprogress 1 4\nsleep 30000\n");
        old_cwd = fs::current_path();
        fs::current_path(dir);
        script = Script{};
        kit_test_set_frame_hook(frame_hook);
        kit_test_set_pacing(false);
        set_file_dialog_hook(dialog_hook);
    }
    void TearDown() override {
        kit_test_set_frame_hook(nullptr);
        set_file_dialog_hook(nullptr);
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }

    // What an earlier row of a table left in the start directory, folders and all, before the next row.
    void remove_from_start(std::initializer_list<const char*> names) {
        for (const char* name : names) fs::remove_all(dir / name);
    }

    fs::path image(const std::string& name) {
        fs::path path = dir / "pics" / name;
        write_file(path, tiny_png);
        return path;
    }

    int run(std::function<void(int)> on_frame) {
        script.on_frame = std::move(on_frame);
        conversion_settings = ConversionSettings{};
        return run_shell();
    }

    // The runs the stand-in up-scaler noted, in order: each its input, -m, -j, --scale_ratio, --noise_level, -o.
    std::vector<std::vector<std::string>> runs_noted() {
        std::vector<std::vector<std::string>> runs;
        std::istringstream lines(read_file(dir / "runs"));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
            runs.push_back(fields);
        }
        return runs;
    }

    // The image paths the stand-in up-scaler was started for, in order.
    std::vector<std::string> converted(const std::vector<fs::path>& candidates) {
        std::vector<std::string> result;
        for (const std::vector<std::string>& run : runs_noted()) {
            std::string which = "?";
            for (const fs::path& c : candidates)
                if (!run.empty() && run[0] == c.string()) which = c.filename().string();
            result.push_back(which);
        }
        return result;
    }

    // The six saved values, or -99 for a key the file lacks; all -99 when the file is unreadable.
    std::vector<int64_t> saved_settings() {
        std::vector<int64_t> values;
        // option_get_int takes no handle, so the store has to be opened in the shared
        // settings_handle. This is therefore for use between runs only; during a run it would
        // replace the program's own handle. In the result, index 3 is core and index 5 is eng.
        settings_handle = store_open();
        for (const char* key : {"noise", "size", "output", "core", "caution", "eng"})
            values.push_back(option_get_int(key, -99));
        if (store_is_open(settings_handle)) store_close(settings_handle);
        settings_handle = -1;
        return values;
    }

    // The six values in option.bini now, read beside the program's own store while it runs.
    std::vector<int64_t> saved_while_running() {
        std::vector<int64_t> values;
        // Opened under a handle of its own, so that settings_handle, in use by the running
        // program, stays untouched.
        int handle = store_open_file("option.bini");
        BiniStore* store = store_from_handle(handle);
        for (const char* key : {"noise", "size", "output", "core", "caution", "eng"})
            values.push_back(store == nullptr ? -99 : store_get_int(*store, "option", key, -99));
        store_close(handle);
        return values;
    }

    // Prepares option.bini before a run. Only the given keys are set, so in a fresh directory the
    // program also meets a file that lacks the others. Like saved_settings() it borrows
    // settings_handle and must not be called during a run.
    void save_settings(const std::vector<std::pair<const char*, int64_t>>& values) {
        settings_handle = store_open();
        for (const auto& v : values) option_set_int(v.first, v.second);
        store_save(settings_handle);
        store_close(settings_handle);
        settings_handle = -1;
    }
};

// Each drop's files newest first, drops in arrival order; a setting changed while jobs wait applies only to
// later drops.
TEST_F(ShellTest, DropsAreQueuedInOrderWithTheSettingsOfTheirMoment) {
    const fs::path first = image("first.png");
    const fs::path second = image("second.png");
    const fs::path long_name = image(std::string(236, 'n') + ".png");  // whole path well past 259 bytes
    const fs::path third = image("third.png");
    ASSERT_GT(long_name.string().size(), 259u);
    // More than one frame's admission slice takes: some still wait when the setting changes.
    std::vector<std::string> first_drop = {first.string(), long_name.string()};
    for (int i = 0; i < 300; i++) first_drop.push_back(image("bulk" + std::to_string(i) + ".png").string());
    first_drop.push_back(second.string());
    int result = run([&](int frame) {
        if (frame == 1) kit_test_drop(first_drop);
        if (frame == 2) {
            kit_test_choose_menu("1.5倍");
            kit_test_drop({third.string()});
        }
        if (frame > 2 && all_done()) kit_test_set_escape(true);
    });
    kit_test_set_escape(false);
    EXPECT_EQ(result, 0);
    std::vector<std::string> named;
    for (const std::string& name : converted({first, second, long_name, third}))
        if (name != "?") named.push_back(name);
    EXPECT_EQ(named, (std::vector<std::string>{"second.png", long_name.filename().string(), "first.png", "third.png"}))
        << "drops lost, cut short, not newest first, or out of arrival order";
    const std::vector<std::vector<std::string>> runs = runs_noted();
    int at_two = 0;
    for (const std::vector<std::string>& run : runs) at_two += run.size() > 3 && run[3] == "2.0";
    EXPECT_EQ(at_two, 303) << "jobs dropped before the change took the new scale";
    ASSERT_FALSE(runs.empty());
    ASSERT_GT(runs.back().size(), 3u);
    EXPECT_EQ(runs.back()[3], "1.5") << "the later drop missed the change: " << runs.back()[0];
}

// A folder becomes its images in byte order, without hidden files, earlier results or other files.
TEST_F(ShellTest, ADroppedFolderBecomesTheImagesInside) {
    fs::create_directories(dir / "pics" / "album" / "sub");
    for (const char* name : {"album/b.png", "album/A.JPG", "album/sub/c.webp", "album/.hidden.png",
                             "album/a(scale)(x2.0).png", "album/notes.txt"})
        write_file(dir / "pics" / name, tiny_png);
    int result = run([&](int frame) {
        if (frame == 1) kit_test_drop({(dir / "pics" / "album").string()});
        if (frame > 1 && all_done()) kit_test_set_escape(true);
    });
    kit_test_set_escape(false);
    EXPECT_EQ(result, 0);
    const fs::path album = dir / "pics" / "album";
    EXPECT_EQ(converted({album / "A.JPG", album / "b.png", album / "sub" / "c.webp"}),
              (std::vector<std::string>{"A.JPG", "b.png", "c.webp"}));
}

// The large-image question comes when the image is queued, on the window, in the language of that moment;
// "No" leaves out that image only.
std::vector<std::string> questions;
// What the hooks return for the question: 1 is Yes, 0 is No. Each case sets it before its run.
int answer_yes = 0;
int record_question(const std::string& caption, const std::string&) {
    questions.push_back(caption);
    return answer_yes;
}

// One run each: the answer given, the images that must then be converted, in order, and the one
// caption that must have been shown. The fault text is printed with a failing case.
struct QuestionCase {
    const char* fault;
    int eng;
    int answer;
    std::vector<std::string> converted;
    const char* caption;
};

TEST_F(ShellTest, TheLargeImageQuestionIsAskedAtQueueTimeAndNoSkipsOnlyThatImage) {
    const std::vector<QuestionCase> cases = {
        {"No stopped the rest of the drop", 0, 0, {"after.png", "before.png"}, "警告"},
        // The large one waits for the question, which comes once the drop is read to its end.
        {"Yes left the image out", 0, 1, {"after.png", "before.png", "big.png"}, "警告"},
        {"asked in the wrong language", 1, 0, {"after.png", "before.png"}, "Warning"},
    };
    set_yes_no_hook(record_question);
    for (const QuestionCase& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::remove(dir / "runs");
        questions.clear();
        answer_yes = c.answer;
        const fs::path before = image("before.png");
        const fs::path after = image("after.png");
        const fs::path big = dir / "pics" / "big.png";
        write_file(big, "P4 600 600\n" + std::string(75 * 600, '\0'));  // 600 by 600: large
        int result = run([&](int frame) {
            if (frame == 1) {
                if (c.eng != 0) kit_test_choose_menu("English");
                kit_test_drop({before.string(), big.string(), after.string()});
            }
            if (frame > 1 && all_done()) kit_test_set_escape(true);
        });
        kit_test_set_escape(false);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(questions, std::vector<std::string>{c.caption});
        EXPECT_EQ(converted({before, big, after}), c.converted);
        fs::remove(dir / "option.bini");
    }
    set_yes_no_hook(nullptr);
}

struct ManyLargeCase {
    const char* fault;
    int eng;
    int answer;
    int converted;
    const char* text;
    int skipped;  // counted in the batch's summary
};

// One question, with their number, for all the large pictures of the drop, however many paths reach each.
// Fault guarded: a folder of many large photographs asked once per photograph.
TEST_F(ShellTest, OneQuestionCoversEveryLargeImageOfADrop) {
    static std::vector<std::string> texts;
    set_yes_no_hook([](const std::string&, const std::string& text) {
        texts.push_back(text);
        return answer_yes;
    });
    const std::vector<ManyLargeCase> cases = {
        {"Yes covers them all", 0, 1, 4, "サイズの大きな画像が3枚指定されました", 0},
        {"No leaves out all three, and only them, without a word", 0, 0, 1, "サイズの大きな画像が3枚指定されました", 3},
        {"in English", 1, 1, 4, "3 images are 512\u00d7512 or larger.", 0},
    };
    fs::create_directories(dir / "pics" / "album");
    for (const char* name : {"album/big1.png", "album/big2.png", "album/big3.png"})
        write_file(dir / "pics" / name, "P4 600 600\n" + std::string(75 * 600, '\0'));
    write_file(dir / "pics" / "album" / "small.png", tiny_png);
    for (const ManyLargeCase& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::remove(dir / "runs");
        texts.clear();
        answer_yes = c.answer;
        int result = run([&](int frame) {
            if (frame == 1) {
                if (c.eng != 0) kit_test_choose_menu("English");
                // The folder, and one of its pictures again by another spelling.
                kit_test_drop(
                    {(dir / "pics" / "album").string(), (dir / "pics" / "album" / "." / "big2.png").string()});
            }
            if (frame > 1 && all_done()) kit_test_set_escape(true);
        });
        kit_test_set_escape(false);
        EXPECT_EQ(result, 0);
        ASSERT_EQ(texts.size(), 1u) << "asked once per picture";
        EXPECT_NE(texts[0].find(c.text), std::string::npos) << texts[0];
        EXPECT_EQ(count_in(read_file(dir / "runs"), "\n"), c.converted);
        EXPECT_EQ(queue_status().skipped, c.skipped);
        EXPECT_EQ(queue_status().converted, c.converted);
        fs::remove(dir / "option.bini");
    }
    set_yes_no_hook(nullptr);
}

struct DismissCase {
    const char* fault;
    std::function<void()> act;
};

// The summary of a batch went after five seconds, and with it any word of its failures: it stays until the user
// moves on, and goes at the first click or menu choice.
TEST_F(ShellTest, TheSummaryStaysUntilAClickOrAMenuChoice) {
    const std::vector<DismissCase> cases = {
        {"a click on the picture left it", [] { kit_test_click(256, 240); }},
        {"a menu choice left it", [] { kit_test_choose_menu("弱"); }},
    };
    for (const DismissCase& c : cases) {
        SCOPED_TRACE(c.fault);
        const fs::path picture = image("dismiss.png");
        int ended = -1;
        bool stayed = false, went = false;
        int result = run([&](int frame) {
            if (frame == 1) kit_test_drop({picture.string()});
            if (frame > 1 && ended < 0 && all_done() && queue_status().batch_finished) ended = frame;
            if (ended < 0) return;
            if (frame == ended + 20) {
                stayed = queue_status().batch_finished;
                c.act();
            }
            if (frame == ended + 22) {
                went = !queue_status().batch_finished;
                kit_test_set_escape(true);
            }
        });
        kit_test_set_escape(false);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(stayed) << "the summary went by itself";
        EXPECT_TRUE(went) << c.fault;
        fs::remove(dir / "option.bini");
    }
}

// The reason is the text expected in the log behind the folder's path and a tab.
struct EmptyDropCase {
    const char* fault;
    std::vector<std::string> files;  // in the dropped folder
    std::string reason;
};

// A dropped folder with nothing to convert gets a summary naming it on the window and a line in the log.
// Fault guarded: such a drop ending without a word.
TEST_F(ShellTest, AFolderWithNothingToConvertIsSaidOnScreenAndInTheLog) {
    const std::vector<EmptyDropCase> cases = {
        {"an empty folder", {}, "nothing to convert: no images in this folder"},
        {"only text files", {"a.txt", "b.md"}, "nothing to convert: no images in this folder"},
        {"only earlier results", {"a(scale)(x2.0).png"}, "nothing to convert: only earlier results in this folder"},
    };
    for (const EmptyDropCase& c : cases) {
        SCOPED_TRACE(c.fault);
        const fs::path folder = dir / "pics" / "empty";
        // All cases use the same folder path, so files left by the case before would change what
        // this one finds.
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const std::string& f : c.files) write_file(folder / f, "x");
        fs::remove(dir / "mirelo_win_tandrup.log");
        QueueStatus end;
        // The queue's status outlives a run. A new generation number is what tells this drop's
        // summary from one left by an earlier case or test.
        const uint64_t before = queue_status().generation;
        // Until the status moves (or the run's time limit ends it, as a failure).
        int result = run([&](int frame) {
            if (frame == 1) kit_test_drop({folder.string()});
            // Nothing is ever queued here, so all_done() is true even before the folder has been
            // looked at. Only the changed generation shows that the drop was dealt with.
            if (frame > 1 && all_done() && queue_status().generation != before) {
                end = queue_status();
                kit_test_set_escape(true);
            }
        });
        kit_test_set_escape(false);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(end.nothing_found);
        EXPECT_EQ(end.nothing_found_folder, folder.string());
        EXPECT_EQ(end.converted + end.failed, 0);
        EXPECT_EQ(count_in(read_file(dir / "mirelo_win_tandrup.log"), folder.string() + "\t" + c.reason + "\n"), 1);
        fs::remove(dir / "option.bini");
    }
}

// Quitting while the up-scaler runs cancels, removes the partial output, saves the settings and ends with 0
// within 3 s. Fault guarded: a quit that waits for the whole batch.
struct QuitCase {
    const char* fault;
    // Called from the frame hook, so it acts in the middle of the run. The signals are raised in
    // the test process itself: a run must be handling them, since their default action would end
    // the whole test program.
    std::function<void()> quit;
};

TEST_F(ShellTest, QuittingWhileWorkingCancelsSavesAndEndsQuickly) {
    const std::vector<QuitCase> cases = {
        {"Escape", [] { kit_test_set_escape(true); }},
        {"the Exit item", [] { kit_test_choose_menu("終了"); }},
        {"the close box", [] { kit_test_close_window(); }},
        {"SIGTERM", [] { std::raise(SIGTERM); }},
        {"SIGINT", [] { std::raise(SIGINT); }},
        {"SIGHUP", [] { std::raise(SIGHUP); }},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.fault);
        remove_from_start({"runs", "option.bini"});
        const fs::path slow = image("slow.png");
        const fs::path waiting = image("waiting.png");
        int64_t quit_at = 0;
        int result = run([&](int frame) {
            if (frame == 1) {
                kit_test_choose_menu("全力でぶっぱ");
                kit_test_drop({waiting.string(), slow.string()});
            }
            if (frame > 1 && quit_at == 0 && temp_file_beside(dir / "pics" / "slow(scale)(x2.0).png")) {
                quit_at = steady_ms();
                c.quit();
            }
        });
        int64_t took = steady_ms() - quit_at;
        kit_test_set_escape(false);
        EXPECT_EQ(result, 0);
        ASSERT_NE(quit_at, 0) << "the slow job never started";
        EXPECT_LT(took, 3000) << "quitting waited for the up-scaler";
        EXPECT_FALSE(fs::exists(dir / "pics" / "slow(scale)(x2.0).png")) << "an output appeared";
        EXPECT_FALSE(temp_file_beside(dir / "pics" / "slow(scale)(x2.0).png")) << "partial output left behind";
        EXPECT_EQ(converted({slow, waiting}), std::vector<std::string>{"slow.png"}) << "the waiting job still ran";
        EXPECT_EQ(saved_settings()[3], 2) << "settings not saved";
    }
}

// A named pipe as mirelo_win_tandrup.log held the worker for ever in its open of the log at the first failure:
// later drops sat at "Converting 0 of 1" and quitting waited for the worker. Should the log hold anything up again,
// a reader opens the pipe after 20 s so that the run ends, as a failure, instead of hanging the suite.
TEST_F(ShellTest, ALogThatIsANamedPipeHoldsUpNeitherTheDropsNorTheEnd) {
    const fs::path log = dir / "mirelo_win_tandrup.log";
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    const fs::path failing = image("fail.png"), first = image("first.png"), later = image("later.png");
    std::atomic<bool> ended{false}, released{false};
    std::thread reader([&] {
        for (int i = 0; i < 2000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended) return;
        released = true;
        int fd = open(log.c_str(), O_RDONLY | O_NONBLOCK);
        char buf[4096];
        while (!ended) {
            if (fd >= 0 && read(fd, buf, sizeof buf) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd >= 0) close(fd);
    });
    // A batch's summary covers the picture until a click; the notice is looked for once it went.
    auto clear = [] {
        const QueueStatus queue = queue_status();
        if (queue.busy) return false;
        if (queue.batch_finished) kit_test_click(256, 300);
        return !queue.batch_finished;
    };
    uint32_t before = 0, after = 0;
    int stage = 0;
    int64_t quit_at = 0;
    int result = run([&](int frame) {
        if (frame == 0) kit_test_choose_menu("English");
        if (stage == 0 && frame > 0 && clear()) {
            before = kit_test_window_pixel(508, 4);
            kit_test_drop({first.string(), failing.string()});
            stage = 1;
        } else if (stage == 1 && all_done() && fs::exists(dir / "pics" / "first(scale)(x2.0).png")) {
            kit_test_drop({later.string()});
            stage = 2;
        } else if (stage == 2 && all_done() && fs::exists(dir / "pics" / "later(scale)(x2.0).png")) {
            stage = 3;
        } else if (stage == 3 && clear()) {
            after = kit_test_window_pixel(508, 4);
            quit_at = steady_ms();
            kit_test_set_escape(true);
            stage = 4;
        }
    });
    const int64_t took = steady_ms() - quit_at;
    ended = true;
    reader.join();
    kit_test_set_escape(false);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(released) << "the log held up the program until something read the pipe";
    EXPECT_EQ(stage, 4) << "the drops after the failure did not convert";
    EXPECT_TRUE(fs::exists(dir / "pics" / "later(scale)(x2.0).png"));
    EXPECT_LT(took, 3000) << "quitting waited";
    EXPECT_NE(after, before) << "the log's refusal was not shown on the window";
    EXPECT_LT((after >> 16) & 0xff, 32u) << "no notice band over the picture";
    struct stat st;
    EXPECT_TRUE(lstat(log.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the pipe was replaced";
}

// Cancel ends the running job and empties the queue; the item is live only while there is work.
TEST_F(ShellTest, CancelEndsTheRunAndTheQueueAndGreysItself) {
    const fs::path slow = image("slow.png");
    const fs::path waiting = image("waiting.png");
    bool live_while_running = false, live_after = true;
    int64_t cancelled_at = 0, idle_at = 0;
    int result = run([&](int frame) {
        if (frame == 1) kit_test_drop({waiting.string(), slow.string()});
        if (frame > 1 && cancelled_at == 0 && temp_file_beside(dir / "pics" / "slow(scale)(x2.0).png")) {
            live_while_running = kit_test_menu_bar()[0].children[1].enabled;
            kit_test_choose_menu("変換を中止");
            cancelled_at = steady_ms();
        }
        if (cancelled_at != 0 && idle_at == 0 && all_done()) idle_at = steady_ms();
        if (idle_at != 0 && steady_ms() - idle_at > 200) {
            live_after = kit_test_menu_bar()[0].children[1].enabled;
            kit_test_set_escape(true);
        }
    });
    kit_test_set_escape(false);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(live_while_running) << "Cancel greyed while a job runs";
    EXPECT_FALSE(live_after) << "Cancel still live with nothing to cancel";
    ASSERT_NE(idle_at, 0) << "the queue did not empty";
    EXPECT_LT(idle_at - cancelled_at, 3000);
    EXPECT_FALSE(fs::exists(dir / "pics" / "slow(scale)(x2.0).png")) << "an output appeared";
    EXPECT_FALSE(temp_file_beside(dir / "pics" / "slow(scale)(x2.0).png")) << "partial output left behind";
    EXPECT_EQ(converted({slow, waiting}), std::vector<std::string>{"slow.png"}) << "the queue was not emptied";
}

// A failure goes to the log with its reason and the next job still runs.
TEST_F(ShellTest, AFailureIsLoggedAndTheQueueGoesOn) {
    const fs::path failing = image("fail.png");
    const fs::path good = image("good.png");
    int result = run([&](int frame) {
        // The failing image is listed last and so runs first; good.png then proves that the queue
        // goes on after a failure.
        if (frame == 1) kit_test_drop({good.string(), failing.string()});
        if (frame > 1 && all_done()) kit_test_set_escape(true);
    });
    kit_test_set_escape(false);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(converted({failing, good}), (std::vector<std::string>{"fail.png", "good.png"}));
    EXPECT_TRUE(fs::exists(dir / "pics" / "good(scale)(x2.0).png")) << "the job after the failure did not run";
    const std::string log = read_file(dir / "mirelo_win_tandrup.log");
    // The reason is what the fake up-scaler printed on its error output before it ended with
    // status 3.
    EXPECT_EQ(count_in(log, failing.string() + "\tbad pixel data\n"), 1) << "log: " << log;
    EXPECT_EQ(count_in(log, "good.png"), 0) << "a good job logged as failed";
}

// The dropped folder of the report: with the warning on (the default), the two unreadable files vanished and the
// batch ended "1 converted, 0 failed". Every image not converted counts as failed and has its line in the log.
TEST_F(ShellTest, UnreadableImagesOfADroppedFolderAreCountedAndLogged) {
    fs::create_directories(dir / "pics" / "drop");
    const fs::path zero = dir / "pics" / "drop" / "a_zero.png";
    const fs::path text = dir / "pics" / "drop" / "b_text.jpg";
    const fs::path big = dir / "pics" / "drop" / "d_large.png";
    write_file(zero, "");
    write_file(text, "these are words, not pixels\n");
    write_file(dir / "pics" / "drop" / "c_good.png", tiny_png);
    write_file(big, "P4 600 600\n" + std::string(75 * 600, '\0'));
    set_yes_no_hook([](const std::string&, const std::string&) { return 1; });
    QueueStatus end;
    int result = run([&](int frame) {
        if (frame == 1) kit_test_drop({(dir / "pics" / "drop").string()});
        if (frame > 1 && all_done()) {
            end = queue_status();
            kit_test_set_escape(true);
        }
    });
    kit_test_set_escape(false);
    set_yes_no_hook(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(end.converted, 2);
    EXPECT_EQ(end.failed, 2) << "unreadable images were not counted";
    const std::string log = read_file(dir / "mirelo_win_tandrup.log");
    EXPECT_EQ(count_in(log, zero.string() + "\tempty file\n"), 1) << "log: " << log;
    EXPECT_EQ(count_in(log, text.string() + "\tnot a readable image\n"), 1) << "log: " << log;
}

// A save killed mid-write left option.bini.tmp-PID beside the settings for good.
TEST_F(ShellTest, TheTemporaryFileOfAKilledSaveIsRemovedAtStart) {
    pid_t child = fork();
    // _exit ends the child at once, without running the exit handlers and buffered output it
    // shares as a copy of the test program.
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);  // its process id now belongs to no process
    const fs::path orphan = dir / ("option.bini.tmp-" + std::to_string(child));
    // The parent of the test process is certainly alive and is not the program under test, so its
    // number stands for another program in the middle of a save.
    const fs::path live = dir / ("option.bini.tmp-" + std::to_string(getppid()));
    write_file(orphan, "half a settings file");
    write_file(live, "another program's save in progress");
    EXPECT_EQ(run([](int) { kit_test_set_escape(true); }), 0);
    kit_test_set_escape(false);
    EXPECT_FALSE(fs::exists(orphan)) << "the killed save's temporary file is still there";
    EXPECT_TRUE(fs::exists(live)) << "a living process's temporary file was removed";
    EXPECT_EQ(saved_settings(), (std::vector<int64_t>{0, 3, 0, 0, 0, 0}));
}

// With answer false the dialog returns an empty list, as when it is cancelled. An empty moves_to
// leaves the working directory alone.
struct DialogCase {
    const char* fault;
    int eng;
    bool answer;
    std::string moves_to;
    const char* title;
};

TEST_F(ShellTest, TheDialogQueuesThePickedImagesWithTheImagesFilterFirst) {
    const std::vector<DialogCase> cases = {
        {"the picked image not converted", 0, true, "", "拡大する画像を選択してください"},
        {"English title not used", 1, true, "", "Select a image"},
        {"a cancelled dialog still converts something", 0, false, "", "拡大する画像を選択してください"},
        {"dialog moved the working directory and the settings went there", 0, false, "/",
         "拡大する画像を選択してください"},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.fault);
        remove_from_start({"runs", "option.bini"});
        if (c.eng != 0) save_settings({{"eng", c.eng}});
        const fs::path picked = image("picked.jpg");
        const fs::path also = image("also.png");
        script.dialog_answer =
            c.answer ? std::vector<std::string>{picked.string(), also.string()} : std::vector<std::string>{};
        script.dialog_moves_to = c.moves_to;
        script.dialog_calls = 0;
        const char* exit_label = c.eng == 0 ? "終了" : "Exit";
        const char* select_label = c.eng == 0 ? "画像を選択して拡大" : "Image select and execute";
        EXPECT_EQ(run([&](int frame) {
                      if (frame == 0) kit_test_choose_menu(select_label);
                      if (frame > 0 && all_done()) kit_test_choose_menu(exit_label);
                  }),
                  0);
        EXPECT_EQ(script.dialog_calls, 1);
        EXPECT_EQ(script.dialog_title, c.title);
        ASSERT_EQ(script.dialog_filters.size(), 4u);
        EXPECT_EQ(script.dialog_filters[0].description, c.eng == 0 ? "画像" : "Images");
        EXPECT_EQ(script.dialog_filters[0].pattern, "*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff;*.webp");
        EXPECT_EQ(script.dialog_filters[1].description, "JPEG Image(*.jpg;*.jpeg)");
        EXPECT_EQ(script.dialog_filters[1].pattern, "*.jpg;*.jpeg");
        EXPECT_EQ(script.dialog_filters[2].pattern, "*.png");
        EXPECT_EQ(script.dialog_filters[3].pattern, "*.*");
        const std::vector<std::string> expected =
            c.answer ? std::vector<std::string>{"picked.jpg", "also.png"} : std::vector<std::string>{};
        EXPECT_EQ(converted({picked, also}), expected) << "picks lost or out of the dialog's order";
        EXPECT_TRUE(fs::exists(dir / "option.bini")) << "settings not saved in the start directory";
        EXPECT_EQ(fs::current_path(), dir);
    }
}

TEST_F(ShellTest, FirstRunWithoutOptionFileWritesTheSixKeysWithTheirDefaults) {
    ASSERT_FALSE(fs::exists(dir / "option.bini"));
    EXPECT_EQ(run([](int) { kit_test_set_escape(true); }), 0);
    kit_test_set_escape(false);
    // Size 3 is the 2.0 scale; the other five keys start at 0.
    EXPECT_EQ(saved_settings(), (std::vector<int64_t>{0, 3, 0, 0, 0, 0}));
}

TEST_F(ShellTest, TheCloseBoxSavesAndSettingsSurviveARestart) {
    // The picks of frame 0 still use Japanese labels even after "English", while frame 1 needs an
    // English one: the bar is changed between the two frames.
    EXPECT_EQ(run([](int frame) {
                  if (frame == 0) {
                      kit_test_choose_menu("English");
                      kit_test_choose_menu("1.5倍");
                      kit_test_choose_menu("強");
                  }
                  if (frame == 1) kit_test_choose_menu("Full Power!!!!");
                  if (frame == 2) kit_test_close_window();
              }),
              0);
    // In the order of the keys: noise 2, size 1, output 0, core 2, caution 0, eng 1.
    EXPECT_EQ(saved_settings(), (std::vector<int64_t>{2, 1, 0, 2, 0, 1})) << "the close box lost the choices";

    std::vector<MenuSnapshotItem> bar;
    EXPECT_EQ(run([&](int frame) {
                  if (frame == 1) bar = kit_test_menu_bar();
                  if (frame == 1) kit_test_set_escape(true);
              }),
              0);
    kit_test_set_escape(false);
    // run() put the settings back to their defaults before this second start, so size 1 and eng 1
    // must have been read from option.bini.
    EXPECT_EQ(conversion_settings.size, 1);
    EXPECT_EQ(conversion_settings.eng, 1);
    ASSERT_EQ(bar.size(), 7u);
    EXPECT_EQ(bar[0].text, "File") << "the restart did not come up in the saved language";
    EXPECT_TRUE(bar[2].children[1].checked) << "x1.5 not marked after the restart";
}

// A refused option.bini once left the store closed, so no choice was ever saved again in any later run.
struct DamagedCase {
    const char* fault;
    bool folder;  // option.bini is a folder: it cannot be read at all
    bool window;  // the run gets a window
    int status;
    bool moved;                                   // kept_as holds the old bytes and option.bini the saved choice
    bool older_copy = false;                      // an option.bini.damaged of an earlier run lies there
    const char* kept_as = "option.bini.damaged";  // the copy the log must name
};

TEST_F(ShellTest, ARefusedOptionFileIsMovedAsideOnlyOnceTheWindowIsOpen) {
    const std::string garbage = "this is not a settings file\n";
    const std::vector<DamagedCase> cases = {
        {"a damaged file kept the store closed: the choice was lost", false, true, 0, true},
        {"a run without a window changed the damaged file", false, false, 1, false},
        {"an unreadable file was moved or replaced", true, true, 0, false},
        {"a second damaged file replaced the first copy", false, true, 0, true, true, "option.bini.damaged.2"},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.fault);
        remove_from_start({"option.bini", "option.bini.damaged", "option.bini.damaged.2", "mirelo_win_tandrup.log"});
        if (c.older_copy) write_file(dir / "option.bini.damaged", "first copy");
        if (c.folder)
            fs::create_directory(dir / "option.bini");
        else
            write_file(dir / "option.bini", garbage);
        std::string old_platform = getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "";
        if (!c.window) setenv("QT_QPA_PLATFORM", "no_such_platform", 1);
        int status = run([](int frame) {
            if (frame == 0) kit_test_choose_menu("English");
            if (frame == 1) kit_test_set_escape(true);
        });
        setenv("QT_QPA_PLATFORM", old_platform.c_str(), 1);
        kit_test_set_escape(false);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(fs::exists(dir / "option.bini.damaged"), c.moved || c.older_copy);
        if (c.older_copy) {
            EXPECT_EQ(read_file(dir / "option.bini.damaged"), "first copy");
        }
        if (c.moved) {
            EXPECT_EQ(read_file(dir / c.kept_as), garbage);
            EXPECT_EQ(saved_settings(), (std::vector<int64_t>{0, 3, 0, 0, 0, 1}))
                << "defaults and the choice not saved";
            const std::string log = read_file(dir / "mirelo_win_tandrup.log");
            EXPECT_EQ(count_in(log, "option.bini.damaged"), 1) << "the move not said once in the log: " << log;
            EXPECT_EQ(count_in(log, std::string("as ") + c.kept_as + ","), 1) << "the log names another copy: " << log;
        } else if (c.folder) {
            EXPECT_TRUE(fs::is_directory(dir / "option.bini"));
        } else {
            EXPECT_EQ(read_file(dir / "option.bini"), garbage);
        }
    }
}

// A change is saved while the window is up, so that a save that fails can still be told on screen: the window and
// the log say so, once. Fault guarded: a settings file that cannot be written losing the change without a word.
struct SaveCase {
    const char* fault;
    std::function<void(const fs::path&)> make;  // what stands at option.bini
    std::string why;                            // the reason told; "" when the save works
};

TEST_F(ShellTest, AChangeIsSavedAtOnceAndASaveThatFailsIsToldOnce) {
    const std::vector<SaveCase> cases = {
        {"a change kept only in memory until the exit", [](const fs::path&) {}, ""},
        {"a linked settings file replaced by a plain one",
         [](const fs::path& d) {
             fs::create_directories(d / "kept");
             fs::create_symlink("kept/settings.bini", d / "option.bini");
         },
         ""},
        {"a link through a regular file lost the change without a word",
         [](const fs::path& d) {
             write_file(d / "plain", "a file, not a folder");
             fs::create_symlink("plain/option.bini", d / "option.bini");
         },
         std::strerror(ENOTDIR)},
        {"a folder named option.bini lost the change without a word",
         [](const fs::path& d) { fs::create_directories(d / "option.bini" / "inside"); }, std::strerror(EISDIR)},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.fault);
        remove_from_start({"option.bini", "plain", "kept", "mirelo_win_tandrup.log"});
        c.make(dir);
        const bool link = fs::is_symlink(dir / "option.bini");
        std::vector<int64_t> saved_while_open;
        uint32_t before = 0, after = 0;
        // The summary of an earlier test's batch covers the picture until a click; the notice is looked for once it went.
        int clear = -1;
        int status = run([&](int frame) {
            const QueueStatus queue = queue_status();
            if (frame == 0) kit_test_click(256, 300);
            if (clear < 0 && !queue.batch_finished) clear = frame;
            if (clear < 0) return;
            if (frame == clear + 1) {
                before = kit_test_window_pixel(508, 4);
                kit_test_choose_menu("1.5倍");
            }
            if (frame == clear + 3) {
                after = kit_test_window_pixel(508, 4);
                if (c.why.empty()) saved_while_open = saved_while_running();
                kit_test_choose_menu("強");  // a second failure is not told again
            }
            if (frame == clear + 5) kit_test_set_escape(true);
        });
        kit_test_set_escape(false);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(fs::is_symlink(dir / "option.bini"), link) << "the link was replaced";
        const std::string log = read_file(dir / "mirelo_win_tandrup.log");
        if (c.why.empty()) {
            EXPECT_EQ(saved_while_open, (std::vector<int64_t>{0, 1, 0, 0, 0, 0})) << "the change waited for the exit";
            EXPECT_EQ(saved_settings(), (std::vector<int64_t>{2, 1, 0, 0, 0, 0}));
            EXPECT_EQ(after, before) << "a notice shown for a good save";
            EXPECT_EQ(log, "");
            continue;
        }
        EXPECT_EQ(count_in(log, "\n"), 1) << "not told once in the log: " << log;
        EXPECT_EQ(count_in(log, (dir / "option.bini").string() + "\t"), 1) << "the log does not name the file: " << log;
        EXPECT_EQ(count_in(log, c.why), 1) << "the log does not give the system's reason: " << log;
        EXPECT_NE(after, before) << "nothing shown on the window";
        EXPECT_LT((after >> 16) & 0xff, 32u) << "no notice band over the picture";
        EXPECT_FALSE(fs::exists(dir / "plain" / "option.bini"));
        if (fs::exists(dir / "plain")) {
            EXPECT_EQ(read_file(dir / "plain"), "a file, not a folder");
        }
        if (fs::is_directory(dir / "option.bini")) {
            EXPECT_TRUE(fs::is_directory(dir / "option.bini" / "inside"));
        }
    }
}

// Two copies in one start directory: copy A (the run) chooses English, copy B (a store opened beside it at the
// same moment, as a second program's is) then chooses noise low and saves, and A ends. Each save wrote its whole
// store, so the file held only the last writer's state.
TEST_F(ShellTest, TwoCopiesInOneStartDirectoryKeepEachOthersChoices) {
    save_settings({{"noise", 0}, {"size", 3}, {"output", 0}, {"core", 0}, {"caution", 0}, {"eng", 0}});
    int other = -1;
    int result = run([&](int frame) {
        if (frame == 0) other = store_open_file("option.bini");
        if (frame == 1) kit_test_choose_menu("English");
        if (frame == 3) {
            store_set_int(*store_from_handle(other), "option", "noise", 1);
            EXPECT_EQ(store_save(other), 0);
        }
        if (frame == 4) kit_test_set_escape(true);
    });
    kit_test_set_escape(false);
    store_close(other);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(saved_settings(), (std::vector<int64_t>{1, 3, 0, 0, 0, 1})) << "a copy's choice was lost";
}

// Each frame picks one item, in table order; the next frame checks the setting it changed.
struct ItemCase {
    // A pointer to member lets one table name any of the settings, so that a single loop can read
    // back whichever field an item changes.
    const char* label;
    int32_t ConversionSettings::*field;
    int32_t value;
};

TEST_F(ShellTest, EveryMenuItemChangesItsSetting) {
    const std::vector<ItemCase> cases = {
        {"弱", &ConversionSettings::noise, 1},
        {"強", &ConversionSettings::noise, 2},
        {"なし", &ConversionSettings::noise, 0},
        {"拡大しない", &ConversionSettings::size, 0},
        {"1.5倍", &ConversionSettings::size, 1},
        {"1.6倍", &ConversionSettings::size, 2},
        {"2.0倍", &ConversionSettings::size, 3},
        {"コアを1個残して全部使う", &ConversionSettings::core, 1},
        {"全力でぶっぱ", &ConversionSettings::core, 2},
        {"コアを半分使う", &ConversionSettings::core, 0},
        {"outputフォルダに出力", &ConversionSettings::output, 1},
        {"元画像と同じフォルダへ出力", &ConversionSettings::output, 0},
        {"警告を表示しない", &ConversionSettings::caution, 1},
        {"大きい画像を変換する前に警告する", &ConversionSettings::caution, 0},
        {"日本語", &ConversionSettings::eng, 0},
        {"English", &ConversionSettings::eng, 1},
        {"Japanese", &ConversionSettings::eng, 0},
    };
    std::vector<int32_t> seen;
    EXPECT_EQ(run([&](int frame) {
                  if (frame >= 1 && frame <= static_cast<int>(cases.size()))
                      seen.push_back(conversion_settings.*cases[frame - 1].field);
                  if (frame < static_cast<int>(cases.size()))
                      kit_test_choose_menu(cases[frame].label);
                  else
                      kit_test_set_escape(true);
              }),
              0);
    kit_test_set_escape(false);
    ASSERT_EQ(seen.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(seen[i], cases[i].value) << cases[i].label;
}

// An edited file's eng 2 shows English; choosing "Japanese" must bring the Japanese bar, not leave the
// English bar under eng 0 where no Japanese label would ever be found again.
TEST_F(ShellTest, ChoosingJapaneseFromLanguageTwoRebuildsTheBar) {
    save_settings({{"eng", 2}});
    std::vector<MenuSnapshotItem> bar;
    EXPECT_EQ(run([&](int frame) {
                  // This label is on the bar only while it is English, so the pick itself relies
                  // on eng 2 being shown as English.
                  if (frame == 0) kit_test_choose_menu("Japanese");
                  if (frame == 1) bar = kit_test_menu_bar();
                  // A label of the Japanese bar, picked one frame after the change of language.
                  if (frame == 1) kit_test_choose_menu("なし");
                  if (frame == 2) kit_test_set_escape(true);
              }),
              0);
    kit_test_set_escape(false);
    ASSERT_EQ(bar.size(), 7u);
    EXPECT_EQ(bar[0].text, "ファイル・実行");
    EXPECT_TRUE(bar[6].children[0].checked);
    EXPECT_EQ(saved_settings()[5], 0);
}

}  // namespace

// The whole road of one image: dropped on the window, handed to the up-scaler the program ships, back as a PNG.
TEST_F(ShellTest, ADroppedImageComesBackEnlargedBesideItWithTheShippedUpscaler) {
    const fs::path shipped = MIRELO_STAGE_DIR "/mirelo-converter/mirelo-converter_x64";
    ASSERT_TRUE(fs::exists(shipped)) << "the up-scaler is not built into the start directory";
    // create_symlink fails if the name is taken, so the fake script has to go first.
    fs::remove(dir / "mirelo-converter" / "mirelo-converter_x64");
    fs::create_symlink(shipped, dir / "mirelo-converter" / "mirelo-converter_x64");
    const fs::path dropped = image("photo.png");  // 1 by 1
    int result = run([&](int frame) {
        if (frame == 1) kit_test_drop({dropped.string()});
        if (frame > 1 && all_done()) kit_test_close_window();
    });
    EXPECT_EQ(result, 0);
    const fs::path enlarged = dir / "pics" / "photo(scale)(x2.0).png";
    ASSERT_TRUE(fs::exists(enlarged)) << "no enlarged PNG beside the dropped image";
    const std::string png = read_file(enlarged);
    // A PNG starts with 8 signature bytes, then the header chunk's 4-byte length and 4-byte type.
    // The width therefore stands at byte 16 and the height at byte 20, and 24 bytes are needed to
    // read both.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // PNG stores its numbers with the highest byte first: 0, 0, 0, 2 gives 2. The cast to uint8_t
    // comes first because char may be signed, and a byte of 0x80 or more would otherwise spread
    // ones into the higher bits.
    const auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 2u) << "width not doubled";
    EXPECT_EQ(be32(20), 2u) << "height not doubled";
}
