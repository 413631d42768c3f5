// Tests of the up-scaler's command-line parsing: good lines, bad lines, and their statuses.
#include "upscaler/options.h"

#include <gtest/gtest.h>

#include "test_support/upscaler/test_images.h"

namespace {

// One row is one command line and the outcome expected of it. The two last members have defaults,
// so a row may stop after threads and still expect method_cnn and device_auto; a row that names a
// device must also name the method before it, since the values are filled in by position.
struct OptionCase {
    const char* fault;  // what goes wrong if this row fails
    std::vector<std::string> args;
    // Written as a bare number in the rows: 0 is status_ok, 2 is status_usage. For a row with 2,
    // the members after this one only fill their places and are not compared.
    int status;
    UpscaleMode mode;
    double ratio;
    // The level expected after parsing, which may differ from the one typed: noise mode without
    // --noise_level expects 1, and scale mode given --noise_level 7 expects 0.
    int level;
    // 0 where the line has no -j, the same value the options start with. A typed "-j 0" is a usage
    // error, so a 0 here does not stand for a number the user gave.
    int threads;
    UpscaleMethod method = method_cnn;  // the networks unless asked otherwise
    DeviceChoice device = device_auto;  // auto unless asked otherwise
};

// Each fault names the broken behaviour, so the row expects its opposite: "odd ratios are refused"
// wants 0.37 accepted. The faults also become test names, which gtest requires to be distinct
// within a suite, so a new row needs wording of its own. Values are judged differently by mode:
// scale mode accepts a level of 7 and drops it, while noise mode refuses a ratio of -1 although it
// needs no ratio. Ratios are plain decimals, so "15e-1" gives 1.5 and ".5" gives 0.5, but "0x10"
// is refused rather than read as 16.
const std::vector<OptionCase> option_cases = {
    {"the front end's own scale line is refused",
     {"-i", "in.jpg", "-m", "scale", "-j", "4", "--scale_ratio", "2.0", "-o", "out.png"},
     0,
     upscale_mode_scale,
     2.0,
     0,
     4},
    {"options are read in a fixed order only",
     {"-o", "out.png", "--scale_ratio", "1.6", "-j", "1", "-m", "scale", "-i", "in.jpg"},
     0,
     upscale_mode_scale,
     1.6,
     0,
     1},
    {"a noise level is lost",
     {"-i", "a", "-m", "noise", "-j", "2", "--scale_ratio", "1.0", "--noise_level", "2", "-o", "b"},
     0,
     upscale_mode_noise,
     1.0,
     2,
     2},
    {"noise_scale is not recognised",
     {"-i", "a", "-m", "noise_scale", "--scale_ratio", "1.5", "--noise_level", "1", "-o", "b"},
     0,
     upscale_mode_noise_scale,
     1.5,
     1,
     0},
    {"a noise mode without a level fails instead of using level 1",
     {"-i", "a", "-m", "noise", "-o", "b"},
     0,
     upscale_mode_noise,
     0.0,
     1,
     0},
    {"scale mode rejects a level it ignores",
     {"-i", "a", "-m", "scale", "--scale_ratio", "3", "--noise_level", "7", "-o", "b"},
     0,
     upscale_mode_scale,
     3.0,
     0,
     0},
    {"odd ratios are refused",
     {"-i", "a", "-m", "scale", "--scale_ratio", "0.37", "-o", "b"},
     0,
     upscale_mode_scale,
     0.37,
     0,
     0},
    {"a path beginning with a dash is taken for an option",
     {"-i", "-dash.png", "-m", "scale", "--scale_ratio", "2", "-o", "b"},
     0,
     upscale_mode_scale,
     2.0,
     0,
     0},
    {"an unknown option passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2", "-o", "b", "--fast"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a stray argument passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2", "-o", "b", "extra"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a missing value at the end passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2", "-o"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a ratio of zero passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "0", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a negative ratio passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "-2", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a ratio that is not a number passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "two", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a ratio with trailing text passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2.0x", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"an infinite ratio passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "inf", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a hexadecimal ratio taken as its value",
     {"-i", "a", "-m", "scale", "--scale_ratio", "0x10", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a hexadecimal float ratio taken as its value",
     {"-i", "a", "-m", "scale", "--scale_ratio", "0x1p1", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a plain decimal with an exponent refused",
     {"-i", "a", "-m", "scale", "--scale_ratio", "15e-1", "-o", "b"},
     0,
     upscale_mode_scale,
     1.5,
     0,
     0},
    {"a ratio written as .5 refused",
     {"-i", "a", "-m", "scale", "--scale_ratio", ".5", "-o", "b"},
     0,
     upscale_mode_scale,
     0.5,
     0,
     0},
    {"a NaN ratio passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "nan", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"an empty ratio passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a bad ratio passes in noise mode",
     {"-i", "a", "-m", "noise", "--scale_ratio", "-1", "--noise_level", "1", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"level 3 passes with a noise mode",
     {"-i", "a", "-m", "noise", "--noise_level", "3", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"level 0 passes with noise_scale",
     {"-i", "a", "-m", "noise_scale", "--scale_ratio", "2", "--noise_level", "0", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a fractional level passes",
     {"-i", "a", "-m", "noise", "--noise_level", "1.5", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"an unknown mode passes", {"-i", "a", "-m", "denoise", "-o", "b"}, 2, upscale_mode_none, 0, 0, 0},
    {"a missing input passes", {"-m", "scale", "--scale_ratio", "2", "-o", "b"}, 2, upscale_mode_none, 0, 0, 0},
    {"an empty input passes",
     {"-i", "", "-m", "scale", "--scale_ratio", "2", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a missing output passes", {"-i", "a", "-m", "scale", "--scale_ratio", "2"}, 2, upscale_mode_none, 0, 0, 0},
    {"a missing mode passes", {"-i", "a", "--scale_ratio", "2", "-o", "b"}, 2, upscale_mode_none, 0, 0, 0},
    {"scale mode without a ratio passes", {"-i", "a", "-m", "scale", "-o", "b"}, 2, upscale_mode_none, 0, 0, 0},
    {"the old resampler is not reachable",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2", "--method", "lanczos", "-o", "b"},
     0,
     upscale_mode_scale,
     2.0,
     0,
     0,
     method_lanczos},
    {"the networks are not chosen by name",
     {"--method", "cnn", "-i", "a", "-m", "noise", "-o", "b"},
     0,
     upscale_mode_noise,
     0.0,
     1,
     0},
    {"an unknown method passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2", "--method", "waifu", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a method in capitals passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2", "--method", "CNN", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"the GPU is not reachable",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2", "--device", "gpu", "-o", "b"},
     0,
     upscale_mode_scale,
     2.0,
     0,
     0,
     method_cnn,
     device_gpu},
    {"the processor cannot be insisted on",
     {"--device", "cpu", "-i", "a", "-m", "noise", "-o", "b"},
     0,
     upscale_mode_noise,
     0.0,
     1,
     0,
     method_cnn,
     device_cpu},
    {"auto is not taken by name",
     {"-i", "a", "-m", "noise", "--device", "auto", "-o", "b"},
     0,
     upscale_mode_noise,
     0.0,
     1,
     0},
    {"the processor asked for the resampler is refused",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2", "--method", "lanczos", "--device", "cpu", "-o", "b"},
     0,
     upscale_mode_scale,
     2.0,
     0,
     0,
     method_lanczos,
     device_cpu},
    {"the GPU asked for the resampler passes, which would run on the processor unseen",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2", "--method", "lanczos", "--device", "gpu", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"an unknown device passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2", "--device", "opencl", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a device in capitals passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2", "--device", "GPU", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a device without its value passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2", "-o", "b", "--device"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"zero threads pass",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2", "-j", "0", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
    {"a thread count that is not a number passes",
     {"-i", "a", "-m", "scale", "--scale_ratio", "2", "-j", "all", "-o", "b"},
     2,
     upscale_mode_none,
     0,
     0,
     0},
};

// Holds no state of its own; it ties the row type to the suite, so that each row runs and is
// reported as a separate test.
class OptionTable : public ::testing::TestWithParam<OptionCase> {};

// Parses the row's line and compares the status first, because the status decides what else may be
// checked: the message for a refused line, the parsed values for an accepted one.
TEST_P(OptionTable, GivesStatusAndValues) {
    const OptionCase& c = GetParam();
    // Starts from the defaults, so a row that leaves an option out also checks that the parser
    // ends with the right value for it, such as 0 threads without -j.
    UpscaleOptions o;
    std::string error;
    const int status = parse_options(c.args, &o, &error);
    // Stops the test on a mismatch, as the values would mean nothing under the wrong status. The
    // parser's own message is printed too, which shows why a good line was refused.
    ASSERT_EQ(status, c.status) << c.fault << " (" << error << ")";
    // A refusal must come with some text; its wording is not pinned, so messages can be reworded
    // without touching the table. Returning here keeps the row's filler values from being
    // compared.
    if (status != 0) {
        EXPECT_FALSE(error.empty()) << c.fault;
        return;
    }
    EXPECT_EQ(o.mode, c.mode) << c.fault;
    // Allows a difference of a few units in the last place, so a ratio such as 1.6 need not match
    // the compiler's literal bit for bit.
    EXPECT_DOUBLE_EQ(o.ratio, c.ratio) << c.fault;
    EXPECT_EQ(o.noise_level, c.level) << c.fault;
    EXPECT_EQ(o.threads, c.threads) << c.fault;
    EXPECT_EQ(o.method, c.method) << c.fault;
    EXPECT_EQ(o.device, c.device) << c.fault;
    // The table has no column for the paths, so these two checks show only that both were stored,
    // not that they hold the right text or were not swapped.
    EXPECT_FALSE(o.input.empty());
    EXPECT_FALSE(o.output.empty());
}

// Names each test after its fault through test_name instead of a running index, so a failing row
// can be told from the test list alone and keeps its name when rows are added above it.
INSTANTIATE_TEST_SUITE_P(Lines, OptionTable, ::testing::ValuesIn(option_cases),
                         [](const ::testing::TestParamInfo<OptionCase>& i) { return test_name(i.param.fault); });

// None of these lines is complete: each lacks at least the output, so status_ok can only come from
// the request itself. In each line the request must stand last, because the checks read
// args.back() to learn which flag to expect.
TEST(Options, HelpAndVersionWinWhereverTheyStand) {
    // Fault guarded: -h or --version after other options, or with an incomplete line, reported as a usage error.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"},
                                                 {"--help"},
                                                 {"-m", "scale", "--help"},
                                                 {"--version"},
                                                 {"-i", "a", "--version"}}) {
        // Made anew for each line, so a flag set by one line cannot satisfy the check for the
        // next.
        UpscaleOptions o;
        std::string error;
        EXPECT_EQ(parse_options(args, &o, &error), status_ok) << args.back();
        // Together with the next check this demands exactly one flag: for "-i a --version", help
        // must be false and version true; for "-h" it is the other way round.
        EXPECT_EQ(o.help, args.back() != "--version") << args.back();
        EXPECT_EQ(o.version, args.back() == "--version") << args.back();
    }
}

// One row is the output part of a command line and what its name should lead to. The format and
// quality matter only for rows whose status is 0.
struct FormatCase {
    const char* fault;
    std::vector<std::string> output;  // -o and its name, and any --quality
    int status;
    // format_unknown together with status 0 is a real expectation: the parser accepts such a name
    // and leaves the refusal to output_format_problem. With status 2 it only fills the place.
    OutputFormat format;
    // 0 where no --quality was typed; a typed 0 is refused, as is 101, so 1 and 100 are the
    // outermost values accepted.
    int quality;
};

// Only the last extension of the last path component counts, in any case: "A.WebP" is a WebP,
// "a.png.txt" is unknown because of its .txt, and in "pics.jpg/out" the dot belongs to the folder.
// The name "-" gives a PNG, so a quality is refused for it just as for "a.png".
const std::vector<FormatCase> format_cases = {
    {"a JPEG name taken for PNG", {"-o", "a.jpg"}, 0, format_jpeg, 0},
    {"the .jpeg spelling not taken", {"-o", "a.jpeg"}, 0, format_jpeg, 0},
    {"an extension in capitals not taken", {"-o", "A.WebP"}, 0, format_webp, 0},
    {"the front end's PNG not taken", {"-o", "x(scale)(x2.0).png"}, 0, format_png, 0},
    {"standard output not a PNG", {"-o", "-"}, 0, format_png, 0},
    {"a folder's extension taken for the file's", {"-o", "pics.jpg/out"}, 0, format_unknown, 0},
    {"an inner extension taken for the last", {"-o", "a.png.txt"}, 0, format_unknown, 0},
    {"a name without an extension given a format", {"-o", "result"}, 0, format_unknown, 0},
    {"a JPEG's quality lost", {"-o", "a.jpg", "--quality", "80"}, 0, format_jpeg, 80},
    {"a WebP's quality lost", {"--quality", "100", "-o", "a.webp"}, 0, format_webp, 100},
    {"quality 0 passes", {"-o", "a.jpg", "--quality", "0"}, 2, format_unknown, 0},
    {"quality 101 passes", {"-o", "a.webp", "--quality", "101"}, 2, format_unknown, 0},
    {"a fractional quality passes", {"-o", "a.jpg", "--quality", "7.5"}, 2, format_unknown, 0},
    {"a quality for a PNG passes, which would ignore it", {"-o", "a.png", "--quality", "90"}, 2, format_unknown, 0},
    {"a quality for standard output's PNG passes", {"-o", "-", "--quality", "90"}, 2, format_unknown, 0},
};

// A fixture apart from OptionTable because a parameterized suite takes one parameter type, and
// these rows are of FormatCase.
class OutputFormats : public ::testing::TestWithParam<FormatCase> {};

// Completes each row's output arguments to a full command line, then checks that the parsed format
// and output_format_problem agree with each other.
TEST_P(OutputFormats, FollowTheName) {
    const FormatCase& c = GetParam();
    // The shortest line that parses once an output is added: noise mode needs no ratio and falls
    // back to level 1. A refusal can therefore only come from the row's own arguments.
    std::vector<std::string> args = {"-i", "in.png", "-m", "noise"};
    // Keeps the row's order, which matters for "--quality 100 -o a.webp": the quality is read
    // before the name that gives the format, so the two can be judged against each other only once
    // both are known.
    args.insert(args.end(), c.output.begin(), c.output.end());
    UpscaleOptions o;
    std::string error;
    ASSERT_EQ(parse_options(args, &o, &error), c.status) << c.fault << " (" << error << ")";
    // A refused line leaves nothing to compare, since the row's format and quality are then mere
    // filler.
    if (c.status != status_ok) return;
    EXPECT_EQ(o.format, c.format) << c.fault;
    EXPECT_EQ(o.quality, c.quality) << c.fault;
    // The problem text must be empty exactly when the format is known: "a.jpg" gives "", while
    // "result" parses with status 0 and must still yield a reason here.
    EXPECT_EQ(output_format_problem(o).empty(), c.format != format_unknown) << c.fault;
}

INSTANTIATE_TEST_SUITE_P(Names, OutputFormats, ::testing::ValuesIn(format_cases),
                         [](const ::testing::TestParamInfo<FormatCase>& i) { return test_name(i.param.fault); });

TEST(Options, HelpTellsWhatEachModeNeeds) {
    // Fault guarded: -h naming the modes without what each needs, so that "-m scale" alone fails with a message the
    // help never prepared for.
    const std::string help = usage_text();
    // The text that finds a mode's line in the help, and whether that line must show a ratio and a
    // level.
    struct Need {
        // Ends in a space so that "-m noise " does not match inside "-m noise_scale ".
        const char* mode;
        bool ratio, level;
    };
    for (const Need& n :
         {Need{"-m noise ", false, true}, Need{"-m scale ", true, false}, Need{"-m noise_scale ", true, true}}) {
        // Takes the first occurrence, so the help must show the mode's full usage line before any
        // other text containing the same words.
        const size_t at = help.find(n.mode);
        ASSERT_NE(at, std::string::npos) << n.mode;
        // Cuts the help down to this mode's line, so an option shown for another mode does not
        // count. On a last line without a line feed, find gives npos and substr simply runs to the
        // end of the text.
        const std::string line = help.substr(at, help.find('\n', at) - at);
        // The leading space demands the ratio without brackets, as a required option:
        // "[--scale_ratio R]" would not match. The check works both ways, so the noise line must
        // not show it in that form.
        EXPECT_EQ(line.find(" --scale_ratio R") != std::string::npos, n.ratio) << line;
        // The level is looked for in brackets because a noise mode without one is accepted and
        // uses level 1. The scale line must not offer it.
        EXPECT_EQ(line.find("[--noise_level 1|2]") != std::string::npos, n.level) << line;
    }
}

// Searches the whole help text, whichever line an option stands on.
TEST(Options, HelpNamesEveryOption) {
    // Fault guarded: an option the parser takes that -h never tells of.
    const std::string help = usage_text();
    // The list is kept by hand and not drawn from the parser, so a new option must be added here
    // to be covered. Most entries include the placeholder for the value, so the help must also
    // show that the option takes one; --device is wanted both as "--device D" and with its choices
    // spelled out.
    for (const char* option : {"-i INPUT", "-m MODE", "-o OUTPUT", "-j THREADS", "--scale_ratio R", "--noise_level L",
                               "--method M", "--device D", "[--device auto|cpu|gpu]", "--quality Q", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
