// Real jobs against the stand-in up-scaler in a temporary start directory: hostile file names, the size check,
// failures.
#include "test_support/convert_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "convert/conversion_settings.h"
#include "platform/services.h"
#include "test_support/file_bytes.h"
#include "test_support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The stand-in notes its arguments in its working directory and each run beside its folder, and writes the -o file.
const char* stand_in_orders = "note-arguments\n";

// File-level because answer_question is a plain function and has nowhere else to keep state. 1
// stands for Yes and 0 for No; SetUp puts it back to Yes, so a test that says No does not affect
// the next one.
int question_answer = 1;
int questions_asked = 0;
std::string question_caption, question_text;

// Answers at once, so no job waits for a person. It counts calls instead of setting a flag, so a
// question put twice in one job would show up as 2.
int answer_question(const std::string& caption, const std::string& text) {
    ++questions_asked;
    question_caption = caption;
    question_text = text;
    return question_answer;
}
const LargeImageQuestion question = {"Caption", "Text", answer_question};

// A complete binary PBM: the smallest real image format Qt reads without a plugin.
std::string pbm(int w, int h) {
    // P4 packs eight pixels to a byte and pads each row to a whole byte, hence (w + 7) / 8. A 4x4
    // image takes 1 byte per row, 4 in all; 512x512 takes 64 * 512 = 32768. The cast comes before
    // the multiplication so the product is worked out in size_t.
    return "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + std::string(size_t((w + 7) / 8) * h, '\0');
}

class ConvertImage : public StartFolderTest {
protected:
    std::string saved_cwd;

    void SetUp() override {
        // The start directory itself carries blanks, a command substitution and Japanese.
        ASSERT_NO_FATAL_FAILURE(make_start_folder("convert_test", STAND_IN_UPSCALER, "start $(touch pwned) テスト"));
        install_fake();
        saved_cwd = fs::current_path().string();
        ASSERT_EQ(chdir(start.c_str()), 0);
        settings.cpu_count = 4;
        question_answer = 1;
        questions_asked = 0;
        question_caption.clear();
    }

    // Leaves the start folder before the base class cleans up, so the process is not left standing
    // in a directory that may be removed.
    void TearDown() override {
        (void)chdir(saved_cwd.c_str());
        StartFolderTest::TearDown();
    }

    void install_fake(const char* orders = stand_in_orders) {
        install_stand_in(STAND_IN_UPSCALER);
        write_file(start + "/mirelo-converter/orders", orders);
    }

    // The last run's arguments. The stand-in notes them in its working directory, so that finding them in the
    // up-scaler's folder shows it ran there.
    std::vector<std::string> recorded_args() {
        // One line of hex per argument, with "end" closing each run. Only a closed run reaches
        // args, so a record cut off before its "end" is not returned, and with no closed run the
        // result is empty.
        std::istringstream lines(read_file(start + "/mirelo-converter/received_arguments"));
        std::vector<std::string> args, run;
        for (std::string hex; std::getline(lines, hex);) {
            if (hex == "end") {
                // The swap leaves the previous run's arguments in run, so they must be cleared
                // before the next run is collected.
                args.swap(run);
                run.clear();
                continue;
            }
            std::string bytes;
            // Two digits make one byte: "2d69" gives 0x2d and 0x69, which is "-i". Working on
            // bytes keeps names that are not UTF-8 exact.
            for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
            run.push_back(bytes);
        }
        return args;
    }

    // Counted by the argument records, whose hex no name with a line break can split.
    int runs() {
        // Records pile up over a whole test, so callers compare this with a running total and not
        // with the runs of one case.
        std::istringstream lines(read_file(start + "/mirelo-converter/received_arguments"));
        int count = 0;
        for (std::string line; std::getline(lines, line);) count += line == "end";
        return count;
    }

    // Only names that begin with "pwned" count: the inputs and the start folder hold the word
    // further in, as in "$(touch pwned).jpg", and must not match. The prefix also catches
    // "pwned2", which the backquote case would create.
    bool anything_named_pwned() {
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.path().filename().string().find("pwned") == 0) return true;
        return fs::exists(saved_cwd + "/pwned");
    }
};

struct NameCase {
    const char* fault;
    std::string subdirs;  // under pics, "" for none
    std::string name;
    std::string output_name;
};

TEST_F(ConvertImage, HostileNamesArriveAsOneArgumentByteForByte) {
    const std::string a100(100, 'a'), b100(100, 'b'), c100(100, 'c');
    const std::vector<NameCase> cases = {
        {"& would end the command in a shell", "", "a&b.jpg", "a&b(scale)(x2.0).png"},
        {"a double quote would end a quoted argument", "", "x\"y.png", "x\"y(scale)(x2.0).png"},
        {"a single quote would open a quoted string", "", "it's.png", "it's(scale)(x2.0).png"},
        {"$( ) would run a command in a shell", "", "$(touch pwned).jpg", "$(touch pwned)(scale)(x2.0).png"},
        {"backquotes would run a command in a shell", "", "`id`.png", "`id`(scale)(x2.0).png"},
        {"backquotes touching a file would show it ran", "", "`touch pwned2`.png", "`touch pwned2`(scale)(x2.0).png"},
        {"; would start a second command", "", ";ls.jpg", ";ls(scale)(x2.0).png"},
        {"a name like an option must stay the value of -i", "", "-o.jpg", "-o(scale)(x2.0).png"},
        {"% # $ and blanks would be expanded or split", "", "100% #$.png", "100% #$(scale)(x2.0).png"},
        {"Japanese UTF-8 must not be re-encoded", "", "テスト 画像.png", "テスト 画像(scale)(x2.0).png"},
        {"a newline would split the command line", "", "line\nbreak.jpg", "line\nbreak(scale)(x2.0).png"},
        {"bytes that are not UTF-8 must not be replaced", "", "\xff\xfe\x80.png", "\xff\xfe\x80(scale)(x2.0).png"},
        {"a path past 259 bytes must not be cut", a100 + "/" + b100 + "/" + c100, "long.jpg", "long(scale)(x2.0).png"},
    };
    for (const NameCase& c : cases) {
        // The long case adds three names of 100 bytes and two slashes, 302 bytes, to the path,
        // while each single name stays within the usual 255-byte limit of a file system.
        std::string dir = c.subdirs.empty() ? pics : pics + "/" + c.subdirs;
        fs::create_directories(dir);
        std::string path = dir + "/" + c.name;
        // The bytes are PBM whatever the extension says. If the size check runs, it finds a 4x4
        // image, far too small to raise the question.
        write_file(path, pbm(4, 4));

        ConversionOutcome out = convert_image(settings, path, question);

        std::string expected_output = dir + "/" + c.output_name;
        EXPECT_EQ(out.end, conversion_ran) << c.fault;
        EXPECT_EQ(out.exit_code, 0) << c.fault;
        // Comparing the whole list catches a name that was split, joined or altered, since either
        // the count or an element would differ.
        std::vector<std::string> expected = {"-i",  path, "-m",           "scale", "-j", "2", "--scale_ratio",
                                             "2.0", "-o", expected_output};
        EXPECT_EQ(recorded_args(), expected) << c.fault;
        EXPECT_EQ(out.output_path, expected_output) << c.fault;
        EXPECT_EQ(out.output_written, 1) << c.fault;
        EXPECT_EQ(read_file(expected_output), "png") << c.fault;
        EXPECT_FALSE(anything_named_pwned()) << c.fault;
    }
    // One record per case: a job that ran the up-scaler twice would pass the checks above but not
    // this one.
    EXPECT_EQ(runs(), static_cast<int>(cases.size()));
}

struct JobCase {
    const char* fault;
    std::string content;  // file bytes; "<dir>", "<fifo>" or "<missing>" for other kinds of path
    int caution;
    int answer;
    int output;
    ConversionEnd end;
    int asked;
    int ran;
};

// The first two rows sit on either side of the threshold: 512x512 asks, and one row of pixels
// fewer does not.
TEST_F(ConvertImage, SizeCheckAndSkippedPaths) {
    const std::vector<JobCase> cases = {
        {"512x512 is large: asks, Yes goes on", pbm(512, 512), 0, 1, 0, conversion_ran, 1, 1},
        {"512x511 is below the threshold: no question", pbm(512, 511), 0, 1, 0, conversion_ran, 0, 1},
        {"No must run nothing and create no output folder", pbm(512, 512), 0, 0, 1, conversion_declined, 1, 0},
        {"caution 1 never reads the file: a non-image is still converted", "not an image", 1, 0, 0, conversion_ran, 0,
         1},
        {"caution 1 does not ask even for a huge image", pbm(4096, 4096), 1, 0, 0, conversion_ran, 0, 1},
        {"a file that is no image ends the job silently", "not an image", 0, 1, 0, conversion_skipped_not_an_image, 0,
         0},
        {"an empty file is no image", "", 0, 1, 0, conversion_skipped_not_an_image, 0, 0},
        {"a folder is skipped, even with caution 1", "<dir>", 1, 1, 0, conversion_skipped_not_a_file, 0, 0},
        {"a FIFO is skipped instead of blocking the probe", "<fifo>", 0, 1, 0, conversion_skipped_not_a_file, 0, 0},
        {"a missing file is skipped", "<missing>", 1, 1, 0, conversion_skipped_not_a_file, 0, 0},
    };
    int total_runs = 0;
    for (const JobCase& c : cases) {
        std::string path = pics + "/case.jpg";
        // All cases share one path, and the one before may have left a folder or a FIFO there. The
        // output folder goes too, so the last check of the loop sees only this case's doing.
        fs::remove_all(path);
        fs::remove_all(start + "/output");
        // Nothing writes to the FIFO, so opening it for reading would block. The job gets past it
        // because is_regular_file asks for the file's type without opening it.
        if (c.content == "<dir>")
            fs::create_directory(path);
        else if (c.content == "<fifo>")
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else if (c.content != "<missing>")
            write_file(path, c.content);
        settings.caution = c.caution;
        settings.output = c.output;
        question_answer = c.answer;
        // SetUp runs once per test, not once per row, so the count is reset here.
        questions_asked = 0;

        ConversionOutcome out = convert_image(settings, path, question);

        total_runs += c.ran;
        EXPECT_EQ(out.end, c.end) << c.fault;
        EXPECT_EQ(out.asked, c.asked) << c.fault;
        EXPECT_EQ(questions_asked, c.asked) << c.fault;
        EXPECT_EQ(runs(), total_runs) << c.fault;
        // The folder is made in run_plan, after the size check, so the declined row expects none
        // although its output is 1. No row here has both output and ran set;
        // WorkingDirectoryAndOutputFolder covers the folder being made.
        EXPECT_EQ(fs::exists(start + "/output"), c.output != 0 && c.ran != 0) << c.fault;
    }
}

TEST_F(ConvertImage, QuestionShowsTheTextsHandedIn) {
    write_file(pics + "/big.png", pbm(600, 600));
    // SetUp clears only the caption, so the text is cleared here to be sure that what is read
    // below came from this job.
    question_text.clear();
    convert_image(settings, pics + "/big.png", {"警告", "大きな画像", answer_question});
    EXPECT_EQ(question_caption, "警告") << "the caller's language must reach the box, not a fixed one";
    EXPECT_EQ(question_text, "大きな画像");
}

TEST_F(ConvertImage, MissingUpscalerFailsQuietlyAndTheNextJobRuns) {
    write_file(pics + "/a.jpg", pbm(4, 4));
    fs::remove_all(start + "/mirelo-converter");
    ConversionOutcome out = convert_image(settings, pics + "/a.jpg", question);
    // conversion_ran means only that a start was tried; the failure itself is in started and
    // start_error.
    EXPECT_EQ(out.end, conversion_ran);
    EXPECT_EQ(out.started, 0);
    EXPECT_EQ(out.start_error, ENOENT);
    EXPECT_EQ(out.output_written, 0);
    EXPECT_EQ(fs::current_path(), fs::path(start)) << "the working directory is restored after a failed start";

    // Same settings and same input as the failed job, so success shows that the failure left
    // nothing behind that stops a later run.
    install_fake();
    out = convert_image(settings, pics + "/a.jpg", question);
    EXPECT_EQ(out.started, 1);
    EXPECT_EQ(out.output_written, 1);
}

TEST_F(ConvertImage, FailedRunsAreReportedNotHidden) {
    write_file(pics + "/a.jpg", pbm(4, 4));
    std::string stale = pics + "/a(scale)(x2.0).png";
    write_file(stale, "old");
    install_fake("note-arguments\nno-output\nexit 3\n");
    ConversionOutcome out = convert_image(settings, pics + "/a.jpg", question);
    EXPECT_EQ(out.started, 1);
    EXPECT_EQ(out.exit_code, 3) << "the up-scaler's exit status is kept for the caller";
    EXPECT_EQ(out.output_written, 0) << "a file left from an earlier run is not a new result";
    EXPECT_EQ(read_file(stale), "old");
}

TEST_F(ConvertImage, WorkingDirectoryAndOutputFolder) {
    write_file(pics + "/a.jpg", pbm(4, 4));
    settings.output = 1;
    // The file dialog may have moved the working directory; a run puts it back.
    ASSERT_EQ(chdir(pics.c_str()), 0);
    ConversionOutcome out = convert_image(settings, "a.jpg", question);
    // Element 0 is "-i" and element 1 its value. at() throws if no run was recorded, which fails
    // the test instead of reading past the end.
    EXPECT_EQ(recorded_args().at(1), pics + "/a.jpg")
        << "a relative path is resolved from our directory, not the up-scaler's";
    EXPECT_EQ(out.output_path, start + "/output/a(scale)(x2.0).png");
    EXPECT_EQ(out.output_written, 1) << "the output folder is created on the first job";
    EXPECT_EQ(fs::current_path(), fs::path(start));

    // The second output has the same name and the same three bytes as the first, so written_since
    // can tell them apart only by the modification time.
    out = convert_image(settings, pics + "/a.jpg", question);
    EXPECT_EQ(out.output_written, 1) << "an existing output folder does not stop the next job";

    // An early ending leaves the working directory alone.
    ASSERT_EQ(chdir(pics.c_str()), 0);
    // The question is put only with caution 0, and the No makes convert_image return before it
    // reaches set_working_directory.
    settings.caution = 0;
    question_answer = 0;
    write_file(pics + "/big.jpg", pbm(512, 512));
    EXPECT_EQ(convert_image(settings, pics + "/big.jpg", question).end, conversion_declined);
    EXPECT_EQ(fs::current_path(), fs::path(pics));
}

}  // namespace
