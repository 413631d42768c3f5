// Tables of the conversion rules: mode, threads, size threshold, and whole plans from settings and a path.
#include "convert/conversion_plan.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Checks the conversion rules mostly through tables, whose rows hold inputs, the expected result
// and a fault text that is printed when the row fails. The single rules come first, then whole
// plans built from settings_for and plan_conversion, then numbered names, a long path and the keys
// of name_key. EXPECT checks let a test go on after a failure, so one run reports every failing
// row. plan_conversion works on text alone, so folders such as /tool and /pics need not exist.
struct ModeCase {
    const char* fault;
    int32_t noise, size;
    const char* word;
};

// The first twelve rows pair noise 0 to 2 with size 0 to 3; the last four hold values outside
// those ranges. For two INT32_MAX the 64-bit sum is 4294967294, not 0, and both are positive, so
// the mode is noise_scale.
TEST(ConversionPlan, ModeWordForEveryCombination) {
    const std::vector<ModeCase> cases = {
        {"none/x1.0 must still scale (no empty mode)", 0, 0, "scale"},
        {"none/x1.5 scales", 0, 1, "scale"},
        {"none/x1.6 scales", 0, 2, "scale"},
        {"none/x2.0 scales", 0, 3, "scale"},
        {"low/x1.0 only de-noises", 1, 0, "noise"},
        {"low/x1.5 does both", 1, 1, "noise_scale"},
        {"low/x1.6 does both", 1, 2, "noise_scale"},
        {"low/x2.0 does both", 1, 3, "noise_scale"},
        {"high/x1.0 only de-noises", 2, 0, "noise"},
        {"high/x1.5 does both", 2, 1, "noise_scale"},
        {"high/x1.6 does both", 2, 2, "noise_scale"},
        {"high/x2.0 does both", 2, 3, "noise_scale"},
        {"sum 0 overrides an earlier noise choice", 5, -5, "scale"},
        {"both negative (undefined) falls back to scale", -1, -2, "scale"},
        {"32-bit overflow of the sum must not break the rule", INT32_MAX, INT32_MAX, "noise_scale"},
        {"INT32_MIN plus a negative must not wrap to a positive", INT32_MIN, -1, "scale"},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two const char* would compare addresses.
    for (const ModeCase& c : cases) EXPECT_STREQ(mode_word(choose_mode(c.noise, c.size)), c.word) << c.fault;
}

// core picks the policy: 0 is half of cpus, 1 is all but one, and anything else is all of them.
// threads is the count after the floor of 1.
struct ThreadCase {
    const char* fault;
    int32_t core, cpus;
    int threads;
};

// Each policy runs with 1, 3 and 8 processors: 1 reaches the floor, 3 shows that half is cut down
// (3 / 2 is 1), and 8 divides evenly. In the last row INT32_MIN - 1 is taken in 64 bits, stays
// negative and ends at the floor.
TEST(ConversionPlan, ThreadCountPolicies) {
    const std::vector<ThreadCase> cases = {
        {"half of 1 rounds to 0 and needs the floor of 1", 0, 1, 1},
        {"all but one of 1 is 0 and needs the floor", 1, 1, 1},
        {"all of 1", 2, 1, 1},
        {"half of 3 truncates", 0, 3, 1},
        {"all but one of 3", 1, 3, 2},
        {"all of 3", 2, 3, 3},
        {"half of 8", 0, 8, 4},
        {"all but one of 8", 1, 8, 7},
        {"all of 8", 2, 8, 8},
        {"an unknown core value uses all processors", 7, 8, 8},
        {"a negative core value uses all processors", -1, 8, 8},
        {"a broken processor count still gives 1", 1, INT32_MIN, 1},
    };
    for (const ThreadCase& c : cases) EXPECT_EQ(thread_count(c.core, c.cpus), c.threads) << c.fault;
}

// The limit is 512 * 512 = 262144. The second row gives 261632, just below it; 46341 squared is
// 2147488281, just past the largest signed 32-bit value, 2147483647.
TEST(ConversionPlan, LargeImageThreshold) {
    struct Case {
        const char* fault;
        int64_t w, h;
        bool large;
    };
    const std::vector<Case> cases = {
        {"512x512 is exactly the threshold and warns", 512, 512, true},
        {"512x511 is one row short and does not warn", 512, 511, false},
        {"a tall strip counts by area, not by side", 1, 262144, true},
        {"a product past 2^31 would turn negative in 32 bits", 46341, 46341, true},
        {"a product of 2^32 would wrap to 0 in 32 bits", 65536, 65536, true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_large_image(c.w, c.h), c.large) << c.fault;
}

// Rows fill the fields by position, so the six numbers after the fault text read noise, size,
// output, core, cpus, is64; a field added in the middle shifts the rows. The expected output path
// has no field of its own, because it is the last of args.
struct PlanCase {
    const char* fault;
    int32_t noise, size, output, core, cpus;
    int is64;
    const char* start_dir;
    const char* path;
    const char* executable;
    const char* working_dir;
    std::vector<std::string> args;
    const char* output_dir;
};

// program_dir is left at its default, and the expected executables lie under start_dir, which is
// where program_folder falls back to when program_dir is empty.
ConversionSettings settings_for(const PlanCase& c) {
    ConversionSettings s;
    s.noise = c.noise;
    s.size = c.size;
    s.output = c.output;
    s.core = c.core;
    s.cpu_count = c.cpus;
    s.is_64bit_os = c.is64;
    s.start_dir = c.start_dir;
    return s;
}

// The expected paths are in POSIX form, with "/" between the parts and no suffix on the
// executable.
TEST(ConversionPlan, WholePlans) {
    const char* x64 = "/tool/mirelo-converter/mirelo-converter_x64";
    const char* wd = "/tool/mirelo-converter";
    // In the first row noise 1 and size 3 give noise_scale, core 0 with 8 processors gives 4
    // threads, and ".jpg" alone is cut from the name. In the last row size 9 falls to the default
    // ratio "2.0"; noise -3 does not count as noise for the mode, yet noise_level turns it into
    // "2", so the command says scale and still carries --noise_level.
    const std::vector<PlanCase> cases = {
        {"the worked example: several dots, low noise, x2.0, half of 8, 64-bit",
         1,
         3,
         0,
         0,
         8,
         1,
         "/tool",
         "/pics/cat.photo.jpg",
         x64,
         wd,
         {"-i", "/pics/cat.photo.jpg", "-m", "noise_scale", "-j", "4", "--scale_ratio", "2.0", "--noise_level", "1",
          "-o", "/pics/cat.photo(noise_scale)(x2.0)(level1).png"},
         "/pics"},
        {"no noise and x1.0: no --noise_level pair, no level tag",
         0,
         0,
         0,
         2,
         8,
         1,
         "/tool",
         "/pics/a.png",
         x64,
         wd,
         {"-i", "/pics/a.png", "-m", "scale", "-j", "8", "--scale_ratio", "1.0", "-o", "/pics/a(scale)(x1.0).png"},
         "/pics"},
        {"high noise at x1.0: noise mode with level 2",
         2,
         0,
         0,
         1,
         8,
         1,
         "/tool",
         "/pics/a.jpeg",
         x64,
         wd,
         {"-i", "/pics/a.jpeg", "-m", "noise", "-j", "7", "--scale_ratio", "1.0", "--noise_level", "2", "-o",
          "/pics/a(noise)(x1.0)(level2).png"},
         "/pics"},
        {"a 32-bit system names the x86 build",
         0,
         1,
         0,
         0,
         3,
         0,
         "/tool",
         "/pics/a.jpg",
         "/tool/mirelo-converter/mirelo-converter_x86",
         wd,
         {"-i", "/pics/a.jpg", "-m", "scale", "-j", "1", "--scale_ratio", "1.5", "-o", "/pics/a(scale)(x1.5).png"},
         "/pics"},
        {"output 1 sends the result to start_dir/output",
         0,
         2,
         1,
         0,
         8,
         1,
         "/tool",
         "/pics/a.jpg",
         x64,
         wd,
         {"-i", "/pics/a.jpg", "-m", "scale", "-j", "4", "--scale_ratio", "1.6", "-o",
          "/tool/output/a(scale)(x1.6).png"},
         "/tool/output"},
        {"a name without an extension keeps all of it",
         0,
         3,
         0,
         0,
         8,
         1,
         "/tool",
         "/pics/README",
         x64,
         wd,
         {"-i", "/pics/README", "-m", "scale", "-j", "4", "--scale_ratio", "2.0", "-o",
          "/pics/README(scale)(x2.0).png"},
         "/pics"},
        {"a dot in a folder name is not an extension",
         0,
         3,
         0,
         0,
         8,
         1,
         "/tool",
         "/my.pics/photo",
         x64,
         wd,
         {"-i", "/my.pics/photo", "-m", "scale", "-j", "4", "--scale_ratio", "2.0", "-o",
          "/my.pics/photo(scale)(x2.0).png"},
         "/my.pics"},
        {"a file in the root folder keeps its leading slash",
         0,
         3,
         0,
         0,
         8,
         1,
         "/tool",
         "/a.jpg",
         x64,
         wd,
         {"-i", "/a.jpg", "-m", "scale", "-j", "4", "--scale_ratio", "2.0", "-o", "/a(scale)(x2.0).png"},
         "/"},
        {"a start directory of / gives no doubled slash",
         0,
         3,
         1,
         0,
         8,
         1,
         "/",
         "/p/a.jpg",
         "/mirelo-converter/mirelo-converter_x64",
         "/mirelo-converter",
         {"-i", "/p/a.jpg", "-m", "scale", "-j", "4", "--scale_ratio", "2.0", "-o", "/output/a(scale)(x2.0).png"},
         "/output"},
        {"an input named like an option stays the value of -i",
         0,
         3,
         0,
         0,
         8,
         1,
         "/tool",
         "/p/-o.jpg",
         x64,
         wd,
         {"-i", "/p/-o.jpg", "-m", "scale", "-j", "4", "--scale_ratio", "2.0", "-o", "/p/-o(scale)(x2.0).png"},
         "/p"},
        {"out-of-range size and noise take the last row of each table",
         -3,
         9,
         0,
         0,
         8,
         1,
         "/tool",
         "/p/a.jpg",
         x64,
         wd,
         {"-i", "/p/a.jpg", "-m", "scale", "-j", "4", "--scale_ratio", "2.0", "--noise_level", "2", "-o",
          "/p/a(scale)(x2.0)(level2).png"},
         "/p"},
    };
    for (const PlanCase& c : cases) {
        ConversionPlan plan = plan_conversion(settings_for(c), c.path);
        EXPECT_EQ(plan.executable, c.executable) << c.fault;
        EXPECT_EQ(plan.working_dir, c.working_dir) << c.fault;
        // The whole vector is compared, so a changed order or a --noise_level pair that should be
        // absent fails as well as a wrong value.
        EXPECT_EQ(plan.args, c.args) << c.fault;
        EXPECT_EQ(plan.output_dir, c.output_dir) << c.fault;
        // Derived from the setting: any output value but 0 asks for the folder.
        EXPECT_EQ(plan.create_output_dir, c.output != 0) << c.fault;
        EXPECT_EQ(plan.output_path, c.args.back()) << c.fault;
        EXPECT_EQ(planned_output_path(settings_for(c), c.path), plan.output_path)
            << "the queue names jobs by the short way; it must agree with the plan: " << c.fault;
    }
}

// Covers both halves of giving a job a numbered name: making the path, then putting it into a
// finished plan.
TEST(ConversionPlan, CopyNumberGoesBeforePng) {
    struct Case {
        const char* fault;
        std::string path;
        int n;
        std::string numbered;
    };
    // Numbers start at 2, so 0 and 1 must give the path back unchanged. Where ".png" also occurs
    // in a folder name, the number still goes into the file name.
    const std::vector<Case> cases = {
        {"the first job keeps the plain name", "/p/cat(scale)(x2.0).png", 1, "/p/cat(scale)(x2.0).png"},
        {"0 is no number either", "/p/cat(scale)(x2.0).png", 0, "/p/cat(scale)(x2.0).png"},
        {"the second gets (2) before .png", "/p/cat(scale)(x2.0).png", 2, "/p/cat(scale)(x2.0) (2).png"},
        {"numbers past 9 are whole", "/p/cat(scale)(x2.0).png", 12, "/p/cat(scale)(x2.0) (12).png"},
        {"a dot in the folder is not the extension", "/p.png/cat.png", 3, "/p.png/cat (3).png"},
        {"a path without .png still gets a distinct name", "/p/cat", 2, "/p/cat (2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(with_copy_number(c.path, c.n), c.numbered) << c.fault;
    // Default settings will do here, because only the last two arguments are looked at and they do
    // not depend on the mode.
    ConversionPlan plan = plan_conversion(ConversionSettings(), "/p/cat.jpg");
    set_output_path(&plan, "/p/cat(scale)(x2.0) (2).png");
    EXPECT_EQ(plan.args.back(), "/p/cat(scale)(x2.0) (2).png") << "the up-scaler must be told the numbered name";
    // Shows that the path was replaced and not appended: "-o" is still directly before it.
    EXPECT_EQ(plan.args[plan.args.size() - 2], "-o");
}

TEST(ConversionPlan, LongPathIsNeverCut) {
    // A 600-byte path, past the 260 bytes of a Windows MAX_PATH buffer, must pass whole.
    std::string dir = "/" + std::string(300, 'd') + "/" + std::string(200, 'e');
    // The expected name below rests on the defaults: no noise and so no level tag, ratio 2.0, and
    // output beside the input. A change of those defaults changes this test's result.
    ConversionSettings s;
    s.start_dir = "/tool";
    ConversionPlan plan = plan_conversion(s, dir + "/photo.jpg");
    // args[1] is the value of "-i", directly after the option.
    EXPECT_EQ(plan.args[1], dir + "/photo.jpg");
    EXPECT_EQ(plan.output_path, dir + "/photo(scale)(x2.0).png");
}

}  // namespace

// same_ignoring_case is the expectation for names_ignore_case alone. The one for names_exact needs
// no field, since it follows from comparing a with b.
struct NameKeyCase {
    const char* fault;
    std::string a, b;
    bool same_ignoring_case;
};

// Two spellings name one file where names ignore case exactly when their keys match; where names are exact,
// only the same bytes do.
TEST(ConversionPlan, NameKeysFollowTheFileSystemsCaseRule) {
    // The negative rows guard the edges of capital_of. Without its exception the division sign
    // 0xF7 would become 0xD7, the multiplication sign. The lone byte 0xE9 announces three bytes
    // but has none after it, so its key keeps that byte, while the real capital is 0xC3 0x89. In
    // the cut row both keys keep the stray 0xC3, and "a" still folds to "A".
    const std::vector<NameKeyCase> cases = {
        {"ASCII letters", "/o/Photo(scale)(x2.0).png", "/o/PHOTO(SCALE)(X2.0).PNG", true},
        {"Latin-1 letters", "/o/\u00c9t\u00e9.png", "/o/\u00e9T\u00c9.png", true},
        {"y with diaeresis and its capital, far apart", "/\u00ff", "/\u0178", true},
        {"Latin Extended-A pairs, capital first", "/\u0141\u00f3d\u017a", "/\u0142\u00d3D\u0179", true},
        {"Greek, final sigma as sigma", "/\u03ac\u03c2", "/\u0386\u03a3", true},
        {"Cyrillic", "/\u0444\u043e\u0442\u043e \u0451", "/\u0424\u041e\u0422\u041e \u0401", true},
        {"fullwidth Latin", "/\uff41", "/\uff21", true},
        {"either separator", "C:/pics/a.png", "C:\\PICS\\A.PNG", true},
        {"other letters stay apart", "/a.png", "/b.png", false},
        {"the division and multiplication signs are no pair", "/\u00f7", "/\u00d7", false},
        {"German sharp s has no one-letter capital", "/\u00df", "/SS", false},
        {"kana have no case", "/\u3042", "/\u30a2", false},
        {"a stray byte stays itself and is not read as a letter", std::string("/\xe9"), "/\u00c9", false},
        {"a cut character at the end", std::string("/a\xc3"), std::string("/A\xc3"), true},
    };
    for (const NameKeyCase& c : cases) {
        // Just the equality of the two keys is tested, not their text, so the table does not
        // depend on which letter case name_key folds to.
        EXPECT_EQ(name_key(c.a, names_ignore_case) == name_key(c.b, names_ignore_case), c.same_ignoring_case)
            << c.fault;
        // Run on the same rows, this shows that the exact rule merges none of the pairs that
        // folding makes equal.
        EXPECT_EQ(name_key(c.a, names_exact) == name_key(c.b, names_exact), c.a == c.b) << c.fault;
    }
}
