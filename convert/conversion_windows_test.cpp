// The conversion job on Windows: names with '\' and drive roots, the .exe up-scaler beside the program or the
// start directory, and whole jobs through a stand-in up-scaler with names outside any ANSI code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "convert/admission.h"
#include "convert/conversion_plan.h"
#include "convert/conversion_queue.h"
#include "convert/event_log.h"
#include "convert/folder_walk.h"
#include "convert/job_run.h"
#include "common/files.h"
#include "platform/services.h"
#include "test_support/images_walked.h"
#include "test_support/windows_error_words.h"
#include "common/temp_name.h"

namespace fs = std::filesystem;

namespace {

struct NameCase {
    const char* fault;
    std::string got;
    std::string want;
};

TEST(WindowsNames, SeparatorsRootsAndTags) {
    const std::vector<NameCase> cases = {
        {"'/' written into a Windows path", join_path("C:\\tool", "output"), "C:\\tool\\output"},
        {"a drive root doubled its separator", join_path("C:\\", "x.png"), "C:\\x.png"},
        {"a folder given with '/' got a second separator", join_path("C:/tool/", "x"), "C:/tool/x"},
        {"the folder of a file in a folder", folder_of("C:\\pics\\cat.jpg"), "C:\\pics"},
        {"a file at a drive root lost the root", folder_of("C:\\cat.jpg"), "C:\\"},
        {"'/' not taken as a separator", folder_of("C:/pics/cat.jpg"), "C:/pics"},
        {"a network share", folder_of("\\\\server\\share\\a.jpg"), "\\\\server\\share"},
        {"the example of the settings' tags", output_name("C:\\pics\\cat.photo.jpg", 1, 3),
         "cat.photo(noise_scale)(x2.0)(level1).png"},
        {"a dot in the folder taken as the extension", output_name("C:\\a.b\\noext", 0, 3), "noext(scale)(x2.0).png"},
        {"a name after '/' kept its folder", output_name("C:/a/b.jpg", 2, 0), "b(noise)(x1.0)(level2).png"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(c.got, c.want) << c.fault;
    EXPECT_TRUE(is_absolute_path("C:\\x") && is_absolute_path("c:/x") && is_absolute_path("\\\\srv\\s"));
    EXPECT_FALSE(is_absolute_path("C:x") || is_absolute_path("x\\y") || is_absolute_path("\\x") ||
                 is_absolute_path(""));
}

ConversionSettings settings_at(const std::string& start_dir, const std::string& program_dir) {
    ConversionSettings s;
    s.start_dir = start_dir;
    s.program_dir = program_dir;
    s.is_64bit_os = 1;
    s.cpu_count = 8;
    return s;
}

TEST(WindowsPlan, UpScalerAndOutputFolders) {
    ConversionSettings portable = settings_at("C:\\tool", "");
    ConversionPlan plan = plan_conversion(portable, "C:\\pics\\cat.jpg");
    EXPECT_EQ(plan.executable, "C:\\tool\\mirelo-converter\\mirelo-converter_x64.exe");
    EXPECT_EQ(plan.working_dir, "C:\\tool\\mirelo-converter");
    EXPECT_EQ(plan.output_path, "C:\\pics\\cat(scale)(x2.0).png");

    portable.is_64bit_os = 0;
    EXPECT_EQ(plan_conversion(portable, "C:\\pics\\cat.jpg").executable,
              "C:\\tool\\mirelo-converter\\mirelo-converter_x86.exe");

    // Installed: the up-scaler beside the program, the output folder in the user's start directory.
    ConversionSettings installed =
        settings_at("C:\\Users\\a\\AppData\\Local\\mirelo_win_tandrup", "C:\\Program Files\\mirelo_win_tandrup");
    installed.output = 1;
    plan = plan_conversion(installed, "D:\\cat.jpg");
    EXPECT_EQ(plan.executable, "C:\\Program Files\\mirelo_win_tandrup\\mirelo-converter\\mirelo-converter_x64.exe");
    EXPECT_EQ(plan.output_dir, "C:\\Users\\a\\AppData\\Local\\mirelo_win_tandrup\\output");
    EXPECT_EQ(plan.output_path, "C:\\Users\\a\\AppData\\Local\\mirelo_win_tandrup\\output\\cat(scale)(x2.0).png");
}

std::string read_text(const std::string& path) {
    std::ifstream in(fs_path(path), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(fs_path(path), std::ios::binary) << text;
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs_path(path), ec);
}

// A start directory under a name no ANSI code page holds, with the stand-in as the 64-bit up-scaler.
class WindowsJob : public ::testing::Test {
protected:
    void SetUp() override {
        std::string here = start_directory();
        root =
            join_path(path_text(fs::temp_directory_path()), "job 猫 写真 🐱 " + std::to_string(std::random_device{}()));
        start_dir = join_path(root, "start & %PATH% ^!");
        pictures = join_path(root, "写真 (1)");
        fs::create_directories(fs_path(join_path(start_dir, "mirelo-converter")));
        fs::create_directories(fs_path(pictures));
        fs::copy_file(fs_path(join_path(here, TEST_UPSCALER)),
                      fs_path(join_path(start_dir, "mirelo-converter\\mirelo-converter_x64.exe")));
        settings = settings_at(start_dir, "");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(fs_path(root), ec);
    }
    std::string root, start_dir, pictures;
    ConversionSettings settings;
};

TEST_F(WindowsJob, HostileNamesReachTheUpScalerExactly) {
    const std::vector<std::string> names = {"猫 写真 🐱.jpg", "-dash.jpg", "a & b %PATH% ^x!.jpg", "it's (1) ;,=.jpg",
                                            "trailing dot.name.jpeg"};
    for (const std::string& name : names) {
        std::string input = join_path(pictures, name);
        write_text(input, "progress 1 2\nprogress 2 2\n");
        ConversionPlan plan = plan_conversion(settings, input);
        std::vector<ChildProgress> seen;
        JobResult result = run_job(plan, start_dir, nullptr, [&](const ChildProgress& p) { seen.push_back(p); });
        EXPECT_EQ(result.failure, job_ok) << name << ": " << result.reason;
        EXPECT_EQ(seen.size(), 2u) << name << ": progress lines lost";
        EXPECT_TRUE(exists(plan.output_path)) << name << ": output not where the plan says";
    }
    // The stand-in notes every run's -i and -o as it received them, one tab-separated line each.
    std::string runs = read_text(join_path(start_dir, "runs"));
    for (const std::string& name : names) {
        std::string input = join_path(pictures, name);
        std::string expected_line = input + "\tscale\t4\t2.0\t\t" + planned_output_path(settings, input) + "\n";
        EXPECT_NE(runs.find(expected_line), std::string::npos) << name << ": argument changed on the way\n" << runs;
    }
}

// A file at the output name may be one a person saved there during the run: only the run's own file goes.
TEST_F(WindowsJob, CancelEndsTheRunAndRemovesItsTemporaryFileOnly) {
    std::string input = join_path(pictures, "猫.jpg");
    write_text(input, "partial\ntemp\nprogress 1 2\nsleep 60000\n");
    ConversionPlan plan = plan_conversion(settings, input);
    std::atomic<bool> cancel{false};
    JobResult result = run_job(plan, start_dir, &cancel, [&](const ChildProgress&) { cancel = true; });
    EXPECT_EQ(result.failure, job_cancelled);
    EXPECT_EQ(read_text(plan.output_path), "partial") << "the file at the output name was removed";
    // TerminateProcess runs no clean-up in the up-scaler: its hidden temporary file is the front end's to remove.
    EXPECT_EQ(result.temp_removed, 1);
    EXPECT_FALSE(exists(upscaler_temp_path(plan.output_path, uint64_t(result.upscaler_pid))));
}

struct EndCase {
    const char* fault;
    std::string script;
    JobFailure failure;
    std::string reason;
};

TEST_F(WindowsJob, HowARunEndedIsSaidTruly) {
    const std::vector<EndCase> cases = {
        {"a silent exit 1 (its own, or taskkill /F's: the two cannot be told apart) said to be a stop", "temp\nexit 1",
         job_exit_status, "exit status 1"},
        {"a silent status 0 without output said to be a stop nobody saw", "no-output", job_no_output, "no output file"},
        {"an unhandled C++ exception said to be a stop, its status in negative decimal", "exit 0xE06D7363", job_crashed,
         "the up-scaler crashed (C++ exception, 0xE06D7363)"},
        {"a debugger's end said as a plain status", "exit 0x40010004", job_stopped,
         "the up-scaler was stopped (ended by a debugger, 0x40010004)"},
        {"a failure the up-scaler explains is its own", "stderr mirelo-converter: out of memory\nexit 1",
         job_exit_status, "mirelo-converter: out of memory"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const EndCase& c = cases[i];
        std::string input = join_path(pictures, "写真 " + std::to_string(i) + ".jpg");
        write_text(input, c.script);
        ConversionPlan plan = plan_conversion(settings, input);
        JobResult result = run_job(plan, start_dir, nullptr, nullptr);
        EXPECT_EQ(result.failure, c.failure) << c.fault;
        EXPECT_EQ(result.reason, c.reason) << c.fault;
        EXPECT_FALSE(exists(plan.output_path)) << "a picture was left: " << c.fault;
        EXPECT_FALSE(exists(upscaler_temp_path(plan.output_path, uint64_t(result.upscaler_pid))))
            << "a partial picture was left: " << c.fault;
    }
}

#ifdef WINDOWS_UPSCALER
// The shipped up-scaler crashing after 4 KB of output: the batch waited behind the system's crash dialog (Wine's
// "Program Error") until someone closed it, and the reason logged was the output's last line, not the crash.
TEST_F(WindowsJob, TheUpScalersOwnCrashEndsTheRunAtOnceAndIsNamed) {
    std::string real = WINDOWS_UPSCALER;
    if (real.rfind('/', 0) == 0) real = "Z:" + real;  // the build's Linux path, through Wine's drive for '/'
    for (char& ch : real)
        if (ch == '/') ch = '\\';
    fs::copy_file(fs_path(real), fs_path(join_path(start_dir, "mirelo-converter\\mirelo-converter_x64.exe")),
                  fs::copy_options::overwrite_existing);
    std::string input = join_path(pictures, "猫.jpg");
    write_text(input, "not read: the up-scaler crashes first");
    ConversionPlan plan = plan_conversion(settings, input);
    // A run held by a dialog ends as cancelled after a minute instead of hanging the suite.
    std::atomic<bool> cancel{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !cancel; ++i) Sleep(100);
        cancel = true;
    });
    ASSERT_EQ(_wputenv_s(L"MIRELO_CONVERTER_TEST_CRASH", L"1"), 0);
    JobResult result = run_job(plan, start_dir, &cancel, nullptr);
    _wputenv_s(L"MIRELO_CONVERTER_TEST_CRASH", L"");
    cancel = true;
    watchdog.join();
    EXPECT_EQ(result.failure, job_crashed) << result.reason;
    EXPECT_EQ(result.reason, "the up-scaler crashed (access violation, 0xC0000005)");
    EXPECT_FALSE(exists(plan.output_path));
}
#endif

// A dropped folder and a picture on a path that only the extended form reaches (over 260 units, folders ending in a
// dot, which the plain form drops): the walk found nothing there and the picture was "not a regular file".
TEST_F(WindowsJob, LongPathsAreWalkedAndAdmitted) {
    const std::string top = join_path(pictures, std::string(250 - file_name_length(pictures), 'b'));
    std::string deep = top;
    ASSERT_EQ(make_folder(deep), 0);
    while (file_name_length(deep) < 340) {
        deep = join_path(deep, std::string(40, 'd') + ".");
        ASSERT_EQ(make_folder(deep), 0);
    }
    const std::string picture = join_path(deep, "猫.jpg");
    ASSERT_EQ(write_file_atomic(picture, {'x'}), 0);
    EXPECT_EQ(images_walked(top), std::vector<std::string>{picture});
    ConversionSettings no_question = settings;
    no_question.caution = 1;  // admitted without reading its size
    std::string absolute;
    EXPECT_EQ(check_admission(no_question, picture, &absolute, nullptr), admit_now);
    EXPECT_EQ(remove_file(picture), 0);
    for (; deep.size() > pictures.size(); deep.resize(deep.find_last_of('\\')))
        ASSERT_TRUE(RemoveDirectoryW(fs_path("\\\\?\\" + deep).wstring().c_str())) << "left: " << deep;
}

TEST_F(WindowsJob, MissingUpScalerIsNamedAsInTheStartDirectory) {
    fs::remove(fs_path(join_path(start_dir, "mirelo-converter\\mirelo-converter_x64.exe")));
    std::string input = join_path(pictures, "猫.jpg");
    write_text(input, "");
    JobResult result = run_job(plan_conversion(settings, input), start_dir, nullptr, nullptr);
    EXPECT_EQ(result.failure, job_not_started);
    EXPECT_EQ(result.reason, "mirelo-converter\\mirelo-converter_x64.exe not found");
}

TEST_F(WindowsJob, LogAndFolderWalkKeepUnicodeNames) {
    ASSERT_EQ(log_append(start_dir, join_path(pictures, "猫.jpg"), "no output file"), 0);
    // A Windows path is written as it is: its backslashes were doubled.
    EXPECT_NE(read_text(log_path(start_dir)).find("\t" + join_path(pictures, "猫.jpg") + "\tno output file\n"),
              std::string::npos)
        << read_text(log_path(start_dir));

    fs::create_directories(fs_path(join_path(pictures, "下 🐱")));
    write_text(join_path(pictures, "下 🐱\\犬.png"), "x");
    write_text(join_path(pictures, "a.jpg"), "x");
    const std::vector<std::string> expected = {join_path(pictures, "a.jpg"), join_path(pictures, "下 🐱\\犬.png")};
    EXPECT_EQ(images_walked(pictures), expected);
}

// Windows names ignore case: Photo.jpg and photo.png once made one output, the second overwriting the first
// while both counted as converted; and one picture spelt two ways was converted twice.
TEST_F(WindowsJob, TheQueueComparesNamesAndPicturesAsWindowsDoes) {
    fs::create_directories(fs_path(join_path(pictures, "a")));
    fs::create_directories(fs_path(join_path(pictures, "b")));
    // The first runs until all are queued, however slowly a loaded machine lets this thread queue them.
    const std::string gate = join_path(root, "go");
    write_text(join_path(pictures, "Photo.jpg"), "wait-for " + gate + "\n");
    write_text(join_path(pictures, "photo.png"), "");
    write_text(join_path(pictures, "a\\IMG.jpg"), "");
    write_text(join_path(pictures, "b\\img.jpg"), "");
    struct Case {
        const char* fault;
        std::string input;
        int32_t output;
        std::string queued_as;  // "" when it must not be queued again
    };
    const std::string out = join_path(start_dir, "output");
    const std::vector<Case> cases = {
        {"the first keeps its name", join_path(pictures, "Photo.jpg"), 0,
         join_path(pictures, "Photo(scale)(x2.0).png")},
        {"photo.png overwrote Photo.jpg's result", join_path(pictures, "photo.png"), 0,
         join_path(pictures, "photo(scale)(x2.0) (2).png")},
        {"the same picture spelt in capitals ran again", join_path(pictures, "PHOTO.JPG"), 0, ""},
        {"the same picture through \\.\\ and '/' ran again", pictures + "\\.\\a/..\\Photo.jpg", 0, ""},
        {"one name in the output folder", join_path(pictures, "a\\IMG.jpg"), 1, join_path(out, "IMG(scale)(x2.0).png")},
        {"b\\img.jpg overwrote a\\IMG.jpg's result", join_path(pictures, "b\\img.jpg"), 1,
         join_path(out, "img(scale)(x2.0) (2).png")},
    };
    for (const Case& c : cases) {
        settings.output = c.output;
        EXPECT_EQ(queue_job(settings, c.input), c.queued_as) << c.fault;
    }
    write_text(gate, "");
    ASSERT_TRUE(queue_wait_idle(60000));
    QueueStatus s = queue_status();
    EXPECT_EQ(s.converted, 4);
    for (const Case& c : cases) {
        if (!c.queued_as.empty()) {
            EXPECT_TRUE(exists(c.queued_as)) << c.fault;
        }
    }
    queue_stop();
}

// CON.png or nul.jpg name a device on Windows; a dropped folder of them once gave no word anywhere.
TEST_F(WindowsJob, PicturesWithNamesWindowsCannotOpenAreNotedAndNotWalked) {
    std::string folder = join_path(pictures, "devices");
    fs::create_directories(fs_path(folder));
    for (const char* name : {"CON.png", "nul.jpg"}) {
        // Only the \\?\ form creates such a name.
        std::wstring whole = fs_path("\\\\?\\" + join_path(folder, name)).wstring();
        HANDLE file =
            CreateFileW(whole.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        CloseHandle(file);
    }
    std::vector<WalkNote> notes;
    EXPECT_TRUE(images_walked(folder, &notes).empty());
    EXPECT_EQ(notes.size(), 2u);
    if (notes.size() != 2) notes.resize(2);
    EXPECT_EQ(notes[0].path, join_path(folder, "CON.png"));
    EXPECT_NE(notes[0].reason.find("device"), std::string::npos) << notes[0].reason;

    intake_add(folder);
    std::string path;
    for (int r; (r = intake_next(&path)) != -1;) EXPECT_NE(r, 1) << path;
    EXPECT_TRUE(intake_take_nothing_found(&path)) << "the drop said nothing";
    EXPECT_EQ(path, folder);
    EXPECT_EQ(intake_take_notes().size(), 3u) << "a line for each, and one for the folder";
    // Dropped alone, such a picture was refused as "not a regular file": the reason is its name.
    for (const char* name : {"CON.png", "nul.jpg"}) {
        std::string absolute, why;
        EXPECT_EQ(check_admission(settings, join_path(folder, name), &absolute, &why), admit_skip_not_a_file) << name;
        EXPECT_NE(why.find("name Windows keeps for a device"), std::string::npos) << name << ": " << why;
    }
    // Only the \\?\ form removes them again, too.
    for (const char* name : {"CON.png", "nul.jpg"})
        EXPECT_TRUE(DeleteFileW(fs_path("\\\\?\\" + join_path(folder, name)).wstring().c_str())) << name;
}

// With the large-image warning on, the header decides: a WebP (which WIC cannot read here) and an image whose
// header holds no size were refused as no image, and a picture another program held locked was logged as no image
// instead of with the system's reason.
TEST_F(WindowsJob, TheSizeCheckReadsWebPAndGivesTheReasonForALockedFile) {
    settings.caution = 0;
    const std::string webp = join_path(pictures, "写真.webp");
    // A lossless WebP's header: 1000 x 800, past the warning's threshold.
    write_text(webp, std::string("RIFF\x19\0\0\0WEBPVP8L\x0d\0\0\0\x2f\xe7\xc3\xc7\x00", 25) + std::string(8, '\0'));
    std::string absolute, unreadable;
    EXPECT_EQ(check_admission(settings, webp, &absolute, &unreadable), admit_ask_first) << "a large WebP not measured";
    // A PNG cut inside its header: whether it reads is the up-scaler's to say, and it says why.
    const std::string cut = join_path(pictures, "cut.png");
    write_text(cut, std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18));
    EXPECT_EQ(check_admission(settings, cut, &absolute, &unreadable), admit_now) << "an image without a size refused";
    EXPECT_EQ(unreadable, "") << "a file that opened was given a reason";

    const std::string locked = join_path(pictures, "locked 猫.jpg");
    write_text(locked, "\xff\xd8\xff\xe0");
    HANDLE held = CreateFileW(fs_path(locked).wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(queue_image(settings, locked, {"Warning", "Large"}), queue_refused);
    ASSERT_TRUE(queue_wait_idle(60000));
    CloseHandle(held);
    const std::string log = read_text(log_path(start_dir));
    EXPECT_NE(log.find("locked 猫.jpg\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("not a readable image"), std::string::npos) << "the wrong reason was logged: " << log;
    const std::string reason = windows_error_words(ERROR_SHARING_VIOLATION);
    ASSERT_FALSE(reason.empty());
    EXPECT_NE(log.find("locked 猫.jpg\t" + reason + "\n"), std::string::npos) << log;
    queue_stop();
}

}  // namespace
