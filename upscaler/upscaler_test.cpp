// Tests of the built mirelo-converter program as the front end runs it: statuses, sizes, formats, files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "test_support/upscaler/exif_bytes.h"
#include "test_support/upscaler/test_files.h"
#include "test_support/upscaler/test_images.h"
#include "upscaler/image/exif_orientation.h"
#include "common/temp_name.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__has_feature)
#define MEASURES_MEMORY 1
#elif defined(__has_feature)
#if !__has_feature(address_sanitizer)
#define MEASURES_MEMORY 1
#endif
#endif

namespace {

std::vector<std::string> sorted_names(const std::string& dir) {
    std::vector<std::string> names = list_dir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Waits (up to 2 minutes, for a loaded machine) until the up-scaler of that process id has begun writing rows to its
// temporary file for output.
bool wait_for_rows_written(const std::string& output, int pid) {
    const std::string temp = upscaler_temp_path(output, uint64_t(pid));
    struct stat st;
    for (int i = 0; i < 24000; ++i) {
        if (stat(temp.c_str(), &st) == 0 && st.st_size > 0) return true;
        usleep(5000);
    }
    return false;
}

bool starts(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

double psnr_of_file(const std::string& path, const cv::Mat& original) {
    const cv::Mat m = cv::imread(path, cv::IMREAD_COLOR);
    return m.size() == original.size() ? cv::PSNR(m, original) : 0.0;
}

class Upscaler : public ::testing::Test {
protected:
    void SetUp() override { dir = make_scratch_dir(); }
    void TearDown() override { remove_tree(dir); }

    std::string save(const std::string& name, const cv::Mat& m) {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(cv::imwrite(path, m));
        return path;
    }
    int run(const std::vector<std::string>& args) { return run_upscaler_exe(args, &out, &err); }
    int scale(const std::string& in, const std::string& ratio, const std::string& output) {
        return run({"-i", in, "-m", "scale", "-j", "2", "--scale_ratio", ratio, "-o", output});
    }

    std::string dir, out, err;
};

TEST_F(Upscaler, CommandLineStatuses) {
    // Faults guarded: help or the version taken for an error or written to stderr; a usage error passing, or
    // burying its one line under the whole help, without the failure line that gives its kind.
    struct Case {
        const char* fault;
        std::vector<std::string> args;
        int status;
        std::string out, err;  // "usage:" for out: the help, which begins so
    };
    const std::string version = std::string("mirelo-converter ") + UPSCALER_VERSION + "\n";
    const auto usage = [](const std::string& why) {
        return "failure: usage\nmirelo-converter: " + why + " (see -h)\n";
    };
    const std::vector<Case> cases = {
        {"help is an error or goes to stderr", {"--help"}, 0, "usage:", ""},
        {"the version is unknown", {"--version"}, 0, version, ""},
        {"the version is not told after other options", {"-i", "a.png", "-m", "scale", "--version"}, 0, version, ""},
        {"an unknown option is not a usage error",
         {"-i", "a.png", "-m", "scale", "--scale_ratio", "2", "-o", "b.png", "-x"},
         2,
         "",
         usage("unknown option '-x'")},
        {"a missing value is not a usage error",
         {"-i", "a.png", "-m", "scale", "-o"},
         2,
         "",
         usage("missing value after -o")},
        {"a bad ratio is not a usage error",
         {"-i", "a.png", "-m", "scale", "--scale_ratio", "-1", "-o", "b.png"},
         2,
         "",
         usage("scale ratio must be a number above 0, not '-1'")},
        {"a bad level with a noise mode is not a usage error",
         {"-i", "a.png", "-m", "noise", "--noise_level", "5", "-o", "b.png"},
         2,
         "",
         usage("noise level must be 1 or 2, not '5'")},
        {"scale mode without its ratio is not a usage error",
         {"-i", "a.png", "-m", "scale", "-o", "b.png"},
         2,
         "",
         usage("missing --scale_ratio R")},
        {"a quality for a PNG passes, as if it had been applied",
         {"-i", "a.png", "-m", "noise", "--quality", "80", "-o", "b.png"},
         2,
         "",
         usage("--quality is for a .jpg, .jpeg or .webp output; a PNG is always lossless")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), c.status) << c.fault;
        if (c.out == "usage:")
            EXPECT_TRUE(starts(out, "usage:")) << c.fault << ": " << out;
        else
            EXPECT_EQ(out, c.out) << c.fault;
        EXPECT_EQ(err, c.err) << c.fault;
    }
}

struct RatioCase {
    const char* ratio;
    int width, height;
};

class UpscalerRatio : public Upscaler, public ::testing::WithParamInterface<RatioCase> {};

TEST_P(UpscalerRatio, OutputIsRoundedRatioOfInput) {
    // Fault guarded: the front end's four ratios giving a size other than round(side x ratio).
    const std::string in = save("in.png", photo_like(21, 13));
    ASSERT_EQ(scale(in, GetParam().ratio, dir + "/out.png"), 0) << err;
    const cv::Mat m = cv::imread(dir + "/out.png", cv::IMREAD_UNCHANGED);
    EXPECT_EQ(m.cols, GetParam().width);
    EXPECT_EQ(m.rows, GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(FrontEndRatios, UpscalerRatio,
                         ::testing::Values(RatioCase{"1.0", 21, 13}, RatioCase{"1.5", 32, 20}, RatioCase{"1.6", 34, 21},
                                           RatioCase{"2.0", 42, 26}),
                         [](const ::testing::TestParamInfo<RatioCase>& i) {
                             return test_name(std::string("x") + i.param.ratio);
                         });

TEST_F(Upscaler, ModesDecideSize) {
    // Faults guarded: noise mode resizing by the ratio it must ignore; noise_scale not resizing;
    // names with blanks, brackets and Japanese (as the front end makes them) mangled.
    const std::string in = save("猫 photo.v2.jpg", photo_like(20, 10));
    const std::string noise_out = dir + "/猫 photo.v2(noise)(x2.0)(level2).png";
    ASSERT_EQ(run({"-i", in, "-m", "noise", "-j", "1", "--scale_ratio", "2.0", "--noise_level", "2", "-o", noise_out}),
              0)
        << err;
    EXPECT_EQ(cv::imread(noise_out).size(), cv::Size(20, 10));
    ASSERT_EQ(run({"--noise_level", "1", "-o", dir + "/ns.png", "-m", "noise_scale", "--scale_ratio", "1.5", "-i", in}),
              0)
        << err;
    EXPECT_EQ(cv::imread(dir + "/ns.png").size(), cv::Size(30, 15));
}

TEST_F(Upscaler, ReadsEachInputFormat) {
    // Fault guarded: a codec the front end's users rely on missing from the build.
    const cv::Mat photo = photo_like(16, 12);
    for (const char* name : {"in.jpg", "in.png", "in.webp", "in.bmp", "in.tif"}) {
        ASSERT_EQ(scale(save(name, photo), "2.0", dir + "/out.png"), 0) << name << ": " << err;
        const cv::Mat m = cv::imread(dir + "/out.png", cv::IMREAD_UNCHANGED);
        EXPECT_EQ(m.size(), cv::Size(32, 24)) << name;
        EXPECT_EQ(m.type(), CV_8UC3) << name;
    }
}

// A sample of the output: at (x, y), the channel values expected (as many as the output has); -1
// for any value (the colour under full transparency is the program's to choose).
struct Sample {
    int x, y;
    cv::Scalar value;
};

struct InputCase {
    const char* fault;
    const char* name;
    Bytes bytes;
    int type;  // of the output
    cv::Size size;
    std::vector<Sample> samples;
};

std::vector<uint16_t> colormap16(const std::vector<uint8_t>& rgb) {
    const size_t n = rgb.size() / 3;
    std::vector<uint16_t> map(rgb.size());
    for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < 3; ++c) map[c * n + i] = uint16_t(rgb[3 * i + c] * 257);
    return map;
}

Bytes le16(const std::vector<uint16_t>& values) {
    Bytes b;
    for (uint16_t v : values) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    return b;
}

Bytes be16(const std::vector<uint16_t>& values) {
    Bytes b;
    for (uint16_t v : values) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    return b;
}

std::vector<InputCase> input_cases() {
    const std::vector<uint8_t> palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};  // red, green, blue, white
    const std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2, 1, 0};
    const cv::Scalar red(0, 0, 255, 255), green(0, 255, 0, 255), blue(255, 0, 0, 255), white(255, 255, 255, 255);
    std::vector<uint8_t> tall(2 * 9);
    for (int y = 0; y < 9; ++y) tall[2 * y] = tall[2 * y + 1] = uint8_t(y % 4);
    TiffLayout grey_alpha{4, 2, 8, 2, 1, 2, {}, 1, {}, {0, 255, 90, 0, 180, 128, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}};
    TiffLayout grey_alpha16 = grey_alpha;
    grey_alpha16.bits = 16;
    grey_alpha16.packed = le16({1000, 65535, 40000, 0, 50000, 30000, 65535, 65535, 0, 0, 0, 0, 0, 0, 0, 0});
    TiffLayout rgba_associated{2, 1, 8, 4, 2, 1, {}, 1, {}, {100, 50, 0, 128, 10, 20, 30, 255}};
    TiffLayout grey2{4, 2, 2, 1, 1, 0xFFFF, {}, 1, {}, {0x1B, 0xE4}};              // 0 1 2 3 / 3 2 1 0
    TiffLayout grey4{4, 2, 4, 1, 1, 0xFFFF, {}, 1, {}, {0x05, 0xAF, 0xFF, 0xFF}};  // 0 5 10 15 / 15 ...
    TiffLayout palette2{4, 2, 2, 1, 3, 0xFFFF, colormap16(palette), 1, {}, {0x1B, 0xE4}};
    std::vector<uint8_t> palette16 = palette;
    palette16.resize(16 * 3, 0);
    TiffLayout palette4{4, 2, 4, 1, 3, 0xFFFF, colormap16(palette16), 1, {}, {0x01, 0x23, 0x32, 0x10}};
    std::vector<uint8_t> palette256 = palette;
    palette256.resize(256 * 3, 0);
    TiffLayout palette_alpha{4, 1, 8, 2, 3, 2, colormap16(palette256), 1, {}, {0, 255, 1, 0, 2, 128, 3, 255}};
    TiffLayout grey4_turned = grey4;
    grey4_turned.orientation = 6;
    TiffLayout tiled{200, 150, 8, 3, 2, 0xFFFF, {}, 1, {}, std::vector<uint8_t>(200 * 150 * 3)};
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            uint8_t* p = &tiled.packed[size_t(y * 200 + x) * 3];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
        }
    tiled.tile_side = 512;
    TiffLayout jpeg_row{33, 1, 8, 3, 6, 0xFFFF, {}, 1, {}, std::vector<uint8_t>(33 * 3, 128)};
    jpeg_row.compression = 7;  // COMPRESSION_JPEG, as YCbCr subsampled 2 x 2
    const std::vector<uint8_t> bgr_palette = {0,   0, 255, 0,   255, 0,
                                              255, 0, 0,   255, 255, 255};  // red, green, blue, white
    BmpLayout os2_24{12, 2, 1, 24, 0, false, {}, {}, {{0, 0, 255, 255, 0, 0}}};
    BmpLayout os2_4{12, 4, 1, 4, 0, false, bgr_palette, {}, {{0x01, 0x23}}};
    os2_4.bgr_palette.resize(16 * 3, 0);  // a core header's palette has 2^bits entries
    const auto le16_row = [](std::vector<uint16_t> v) {
        const Bytes b = le16(v);
        return std::vector<uint8_t>(b.begin(), b.end());
    };
    BmpLayout v5_565{
        124, 4, 1, 16, 3, false, {}, {0xF800, 0x07E0, 0x001F, 0}, {le16_row({0xF800, 0x07E0, 0x001F, 0x8410})}};
    BmpLayout v4_1555{108, 2, 1, 16, 3, false, {}, {0x7C00, 0x03E0, 0x001F, 0x8000}, {le16_row({0xFC00, 0x03E0})}};
    BmpLayout info_555{40, 2, 1, 16, 3, false, {}, {0x7C00, 0x03E0, 0x001F}, {le16_row({0x7C00, 0x001F})}};
    BmpLayout v5_zero_alpha{
        124, 2, 1, 32, 3, false, {}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {{255, 0, 0, 0, 0, 0, 255, 0}}};
    BmpLayout top_down{40, 1, 2, 24, 0, true, {}, {}, {{0, 0, 255}, {255, 0, 0}}};
    // 4 x 3, bottom row first: a run of 2 reds, a literal green, blue and a white past the row's end; the end of the
    // row; a jump over the middle row's first 3 pixels; a white; the end of the picture (what no run reaches keeps
    // the first colour, red).
    BmpLayout rle8{40, 4, 3, 8, 1, false, bgr_palette, {}, {{2, 0, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 3, 0, 1, 3, 0, 1}}};
    Bytes red_webp, blue_webp;  // lossless, so that the colours come back exactly
    cv::imencode(".webp", cv::Mat(2, 4, CV_8UC3, cv::Scalar(0, 0, 255)), red_webp, {cv::IMWRITE_WEBP_QUALITY, 101});
    cv::imencode(".webp", cv::Mat(2, 4, CV_8UC3, cv::Scalar(255, 0, 0)), blue_webp, {cv::IMWRITE_WEBP_QUALITY, 101});
    return {
        {"a still GIF refused",
         "still.gif",
         gif_file(4, 2, palette, {{0, 0, 4, 2, indices}}),
         CV_8UC3,
         {4, 2},
         {{0, 0, red}, {1, 0, green}, {2, 0, blue}, {3, 0, white}, {0, 1, white}}},
        {"a GIF's transparent colour shown opaque",
         "clear.gif",
         gif_file(4, 2, palette, {{0, 0, 4, 2, indices, 3}}),
         CV_8UC4,
         {4, 2},
         {{0, 0, red}, {3, 0, cv::Scalar(-1, -1, -1, 0)}, {0, 1, cv::Scalar(-1, -1, -1, 0)}}},
        {"an animated GIF refused, or a later frame taken",
         "moving.gif",
         gif_file(4, 2, palette, {{0, 0, 4, 2, std::vector<uint8_t>(8, 0)}, {0, 0, 4, 2, std::vector<uint8_t>(8, 2)}}),
         CV_8UC3,
         {4, 2},
         {{0, 0, red}, {3, 1, red}}},
        {"an animated WebP refused as not readable, or a later frame taken",
         "moving.webp",
         animated_webp_file(4, 2, {red_webp, blue_webp}),
         CV_8UC3,
         {4, 2},
         {{0, 0, red}, {3, 1, red}}},
        {"an interlaced GIF's rows out of order",
         "interlaced.gif",
         gif_file(2, 9, palette, {{0, 0, 2, 9, tall, -1, true}}),
         CV_8UC3,
         {2, 9},
         {{0, 0, red}, {1, 1, green}, {0, 2, blue}, {1, 3, white}, {0, 4, red}, {1, 7, white}, {0, 8, red}}},
        {"a GIF's canvas outside its first frame shown opaque",
         "inset.gif",
         gif_file(4, 2, palette, {{2, 0, 2, 2, {1, 1, 2, 2}}}),
         CV_8UC4,
         {4, 2},
         {{0, 0, cv::Scalar(-1, -1, -1, 0)}, {2, 0, green}, {3, 1, blue}}},
        {"an 8-bit grey PNG's tRNS colour shown opaque",
         "grey_trns.png",
         png_file({4, 2, 0, 8, {0, 100, 200, 255, 0, 0, 7, 7}, {0}, {}}),
         CV_8UC2,
         {4, 2},
         {{0, 0, cv::Scalar(-1, 0)}, {1, 0, cv::Scalar(100, 255)}, {3, 1, cv::Scalar(7, 255)}}},
        {"a 16-bit grey PNG's tRNS colour shown opaque, or cut to 8 bits",
         "grey16_trns.png",
         png_file({2, 1, 0, 16, be16({1000, 40000}), {1000}, {}}),
         CV_16UC2,
         {2, 1},
         {{0, 0, cv::Scalar(-1, 0)}, {1, 0, cv::Scalar(40000, 65535)}}},
        {"a 2-bit grey PNG's tRNS colour shown opaque",
         "grey2_trns.png",
         png_file({4, 1, 0, 2, {0x1B}, {0}, {}}),
         CV_8UC2,
         {4, 1},
         {{0, 0, cv::Scalar(-1, 0)}, {1, 0, cv::Scalar(85, 255)}, {3, 0, cv::Scalar(255, 255)}}},
        {"a palette PNG's partial transparency lost",
         "palette_trns.png",
         png_file({4, 1, 3, 2, {0x1B}, {0, 255, 128}, palette}),
         CV_8UC4,
         {4, 1},
         {{0, 0, cv::Scalar(-1, -1, -1, 0)}, {1, 0, green}, {2, 0, cv::Scalar(255, 0, 0, 128)}, {3, 0, white}}},
        {"a grey+alpha TIFF shown opaque",
         "grey_alpha.tif",
         tiff_file(grey_alpha),
         CV_8UC2,
         {4, 2},
         {{0, 0, cv::Scalar(0, 255)}, {1, 0, cv::Scalar(-1, 0)}, {2, 0, cv::Scalar(180, 128)}}},
        {"a 16-bit grey+alpha TIFF shown opaque, or cut to 8 bits",
         "grey_alpha16.tif",
         tiff_file(grey_alpha16),
         CV_16UC2,
         {4, 2},
         {{0, 0, cv::Scalar(1000, 65535)}, {1, 0, cv::Scalar(-1, 0)}, {2, 0, cv::Scalar(50000, 30000)}}},
        {"a TIFF's premultiplied colour written as straight colour",
         "associated.tif",
         tiff_file(rgba_associated),
         CV_8UC4,
         {2, 1},
         {{0, 0, cv::Scalar(0, 100, 199, 128)}, {1, 0, cv::Scalar(30, 20, 10, 255)}}},
        {"a 2-bit grey TIFF refused",
         "grey2.tif",
         tiff_file(grey2),
         CV_8UC1,
         {4, 2},
         {{0, 0, cv::Scalar(0)}, {1, 0, cv::Scalar(85)}, {2, 0, cv::Scalar(170)}, {0, 1, cv::Scalar(255)}}},
        {"a 4-bit grey TIFF refused",
         "grey4.tif",
         tiff_file(grey4),
         CV_8UC1,
         {4, 2},
         {{1, 0, cv::Scalar(85)}, {3, 0, cv::Scalar(255)}}},
        {"a 2-bit palette TIFF refused",
         "palette2.tif",
         tiff_file(palette2),
         CV_8UC3,
         {4, 2},
         {{0, 0, red}, {1, 0, green}, {2, 0, blue}, {3, 0, white}, {3, 1, red}}},
        {"a 4-bit palette TIFF refused",
         "palette4.tif",
         tiff_file(palette4),
         CV_8UC3,
         {4, 2},
         {{0, 0, red}, {1, 0, green}, {3, 0, white}, {0, 1, white}}},
        {"a palette TIFF's alpha lost",
         "palette_alpha.tif",
         tiff_file(palette_alpha),
         CV_8UC4,
         {4, 1},
         {{0, 0, red}, {1, 0, cv::Scalar(-1, -1, -1, 0)}, {2, 0, cv::Scalar(255, 0, 0, 128)}, {3, 0, white}}},
        {"a 4-bit TIFF turned by its orientation twice or not at all",
         "grey4_turned.tif",
         tiff_file(grey4_turned),
         CV_8UC1,
         {2, 4},
         {{0, 0, cv::Scalar(255)}, {1, 0, cv::Scalar(0)}, {1, 3, cv::Scalar(255)}}},
        {"a 200x150 TIFF in 512x512 tiles refused as damaged",
         "tiled.tif",
         tiff_file(tiled),
         CV_8UC3,
         {200, 150},
         {{0, 0, cv::Scalar(7, 0, 0)}, {199, 149, cv::Scalar(7, 149, 199)}, {150, 100, cv::Scalar(7, 100, 150)}}},
        {"a one-row JPEG-in-TIFF of odd width, YCbCr subsampled 2x2, refused as damaged",
         "jpeg_row.tif",
         tiff_file(jpeg_row),
         CV_8UC3,
         {33, 1},
         {{0, 0, cv::Scalar(128, 128, 128)}, {32, 0, cv::Scalar(128, 128, 128)}}},
        {"an OS/2 BMP (12-byte header) of 24 bits read as grey",
         "os2_24.bmp",
         bmp_file(os2_24),
         CV_8UC3,
         {2, 1},
         {{0, 0, red}, {1, 0, blue}}},
        {"an OS/2 BMP's palette of 3-byte entries read as grey or as 4-byte entries",
         "os2_4.bmp",
         bmp_file(os2_4),
         CV_8UC3,
         {4, 1},
         {{0, 0, red}, {1, 0, green}, {2, 0, blue}, {3, 0, white}}},
        {"a V5 BMP of RGB565 bit fields (as GIMP writes 16 bits) refused, or 5 bits widened to 248",
         "v5_565.bmp",
         bmp_file(v5_565),
         CV_8UC3,
         {4, 1},
         {{0, 0, red}, {1, 0, green}, {2, 0, blue}, {3, 0, cv::Scalar(132, 130, 132)}}},
        {"a V4 BMP of ARGB1555 bit fields refused, or its alpha lost",
         "v4_1555.bmp",
         bmp_file(v4_1555),
         CV_8UC4,
         {2, 1},
         {{0, 0, red}, {1, 0, cv::Scalar(-1, -1, -1, 0)}}},
        {"a 40-byte BMP header's bit fields (after it) misread",
         "info_555.bmp",
         bmp_file(info_555),
         CV_8UC3,
         {2, 1},
         {{0, 0, red}, {1, 0, blue}}},
        {"a BMP alpha mask whose every alpha is 0 shown as an invisible picture",
         "zero_alpha.bmp",
         bmp_file(v5_zero_alpha),
         CV_8UC3,
         {2, 1},
         {{0, 0, blue}, {1, 0, red}}},
        {"a top-down BMP (negative height) upside down",
         "top_down.bmp",
         bmp_file(top_down),
         CV_8UC3,
         {1, 2},
         {{0, 0, red}, {0, 1, blue}}},
        {"a run-length coded BMP's runs, jump and end misplaced",
         "rle8.bmp",
         bmp_file(rle8),
         CV_8UC3,
         {4, 3},
         {{0, 2, red}, {1, 2, red}, {2, 2, green}, {3, 2, blue}, {2, 1, red}, {3, 1, white}, {0, 0, red}}},
    };
}

TEST_F(Upscaler, ReadsEveryKindOfInputWithItsAlpha) {
    for (const InputCase& c : input_cases()) {
        write_bytes(dir + "/" + c.name, c.bytes);
        ASSERT_EQ(run({"-i", dir + "/" + c.name, "-m", "scale", "--scale_ratio", "1.0", "--method", "lanczos", "-o",
                       dir + "/out.png"}),
                  0)
            << c.fault << ": " << err;
        const cv::Mat m = png_samples(dir + "/out.png");
        ASSERT_EQ(m.type(), c.type) << c.fault;
        ASSERT_EQ(m.size(), c.size) << c.fault;
        for (const Sample& s : c.samples) {
            for (int ch = 0; ch < m.channels(); ++ch) {
                const double got = m.depth() == CV_8U ? m.ptr<uint8_t>(s.y)[s.x * m.channels() + ch]
                                                      : m.ptr<uint16_t>(s.y)[s.x * m.channels() + ch];
                if (s.value[ch] < 0) continue;
                EXPECT_EQ(got, s.value[ch]) << c.fault << ": (" << s.x << ", " << s.y << ") channel " << ch;
            }
        }
    }
}

TEST_F(Upscaler, KeepsAlphaAndSixteenBits) {
    // Faults guarded: alpha dropped or blurred into the colour; 16-bit PNG written as 8-bit or
    // processed in 8 bits. The networks may shift a flat colour by a step; the resampler may not.
    struct Case {
        const char* method;
        int colour_tolerance;
    };
    for (const Case& c : {Case{"lanczos", 0}, Case{"cnn", 3}}) {
        cv::Mat rgba(10, 10, CV_8UC4, cv::Scalar(0, 0, 0, 0));
        rgba(cv::Rect(0, 0, 5, 10)).setTo(cv::Scalar(10, 200, 30, 255));
        ASSERT_EQ(run({"-i", save("alpha.png", rgba), "-m", "scale", "--scale_ratio", "2.0", "--method", c.method, "-o",
                       dir + "/alpha_out.png"}),
                  0)
            << c.method << ": " << err;
        const cv::Mat a = cv::imread(dir + "/alpha_out.png", cv::IMREAD_UNCHANGED);
        ASSERT_EQ(a.type(), CV_8UC4) << c.method;
        EXPECT_LE(cv::norm(a.at<cv::Vec4b>(10, 0), cv::Vec4b(10, 200, 30, 255), cv::NORM_INF), c.colour_tolerance)
            << c.method;
        EXPECT_EQ(a.at<cv::Vec4b>(10, 0)[3], 255) << c.method;
        EXPECT_EQ(a.at<cv::Vec4b>(10, 19)[3], 0) << c.method;

        cv::Mat deep;
        photo_like(12, 8).convertTo(deep, CV_16UC3, 257.0, 3.0);
        ASSERT_EQ(run({"-i", save("deep.png", deep), "-m", "scale", "--scale_ratio", "1.5", "--method", c.method, "-o",
                       dir + "/deep_out.png"}),
                  0)
            << c.method << ": " << err;
        const cv::Mat d = cv::imread(dir + "/deep_out.png", cv::IMREAD_UNCHANGED);
        ASSERT_EQ(d.type(), CV_16UC3) << c.method;
        if (c.colour_tolerance == 0) {
            EXPECT_EQ(d.at<cv::Vec3w>(0, 0), deep.at<cv::Vec3w>(0, 0));
        }
        int fine = 0;  // samples an 8-bit pipeline could not give
        const cv::Mat samples = d.reshape(1);
        for (auto it = samples.begin<uint16_t>(); it != samples.end<uint16_t>(); ++it) fine += *it % 257 != 0;
        EXPECT_GT(fine, int(d.total())) << c.method;
    }
}

TEST_F(Upscaler, HiddenColourDoesNotBleedIntoEdges) {
    // Fault guarded: the black kept under a transparent background drawn as a dark fringe round a
    // light shape (icons are the pictures most often enlarged).
    cv::Mat icon(48, 48, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    cv::circle(icon, cv::Point(24, 24), 15, cv::Scalar(240, 240, 240, 255), cv::FILLED);
    const std::string in = save("icon.png", icon);
    for (const char* method : {"cnn", "lanczos"}) {
        ASSERT_EQ(run({"-i", in, "-m", "scale", "--scale_ratio", "2.0", "--method", method, "-o", dir + "/out.png"}), 0)
            << err;
        const cv::Mat m = cv::imread(dir + "/out.png", cv::IMREAD_UNCHANGED);
        ASSERT_EQ(m.type(), CV_8UC4);
        int darkest = 255;
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x) {
                const cv::Vec4b p = m.at<cv::Vec4b>(y, x);
                if (p[3] >= 32) darkest = std::min({darkest, int(p[0]), int(p[1]), int(p[2])});
            }
        EXPECT_GE(darkest, 200) << method;
    }
}

TEST_F(Upscaler, AppliesExifOrientation) {
    // Fault guarded: a phone photo stored sideways coming out sideways. Stored: left half red,
    // right half blue; orientation 6 (turn clockwise) puts red on top, 8 puts it at the bottom.
    cv::Mat stored(16, 32, CV_8UC3, cv::Scalar(255, 0, 0));
    stored.colRange(0, 16).setTo(cv::Scalar(0, 0, 255));
    std::vector<unsigned char> jpeg, png, webp;
    cv::imencode(".jpg", stored, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95});
    cv::imencode(".png", stored, png);
    cv::imencode(".webp", stored, webp, {cv::IMWRITE_WEBP_QUALITY, 95});
    const std::vector<unsigned char> raw(stored.data, stored.data + stored.total() * 3);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        cv::Size size;
        bool red_on_top;
    };
    const std::vector<Case> cases = {
        {"plain.jpg", jpeg, cv::Size(32, 16), false},
        {"right.jpg", jpeg_with_exif(jpeg, exif_block(false, 6), true), cv::Size(16, 32), true},
        {"left.png", png_with_exif(png, exif_block(true, 8)), cv::Size(16, 32), false},
        {"right.webp", webp_file_with_exif(webp, 32, 16, exif_block(false, 6)), cv::Size(16, 32), true},
        // The TIFF decoder turns the image itself; turning it again would put red at the bottom.
        {"right.tif", tiff_with_orientation(raw, 32, 16, 6), cv::Size(16, 32), true},
    };
    for (const Case& c : cases) {
        write_bytes(dir + "/" + c.name, c.bytes);
        ASSERT_EQ(scale(dir + "/" + c.name, "1.0", dir + "/out.png"), 0) << c.name << ": " << err;
        const cv::Mat m = cv::imread(dir + "/out.png", cv::IMREAD_UNCHANGED);
        ASSERT_EQ(m.size(), c.size) << c.name;
        if (m.cols == 32) continue;
        const cv::Vec3b top = m.at<cv::Vec3b>(2, 8);
        EXPECT_EQ(top[2] > 128, c.red_on_top) << c.name;
        EXPECT_EQ(top[0] > 128, !c.red_on_top) << c.name;
    }
}

TEST_F(Upscaler, CarriesColourProfileAndExif) {
    // Faults guarded: a wide-gamut photograph's ICC profile dropped, so colour-managed viewers show
    // it in the wrong colours; its EXIF data dropped, or kept with the old orientation so that
    // viewers turn the already turned picture again; a profile that does not fit the output (RGB on
    // grey) failing the conversion or written anyway; a profile invented for a file without one; any
    // of these in a JPEG or WebP output.
    const Bytes profile = wide_gamut_icc_profile();
    const std::string artist = "Mirelo Tester";
    const cv::Mat stored = photo_like(32, 16);
    Bytes jpeg, png, webp, grey_png;
    cv::imencode(".jpg", stored, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95});
    cv::imencode(".png", stored, png);
    cv::imencode(".webp", stored, webp, {cv::IMWRITE_WEBP_QUALITY, 95});
    cv::Mat grey;
    cv::cvtColor(stored, grey, cv::COLOR_BGR2GRAY);
    cv::imencode(".png", grey, grey_png);
    cv::Mat rgb;
    cv::cvtColor(stored, rgb, cv::COLOR_BGR2RGB);
    const TiffLayout tiff{32, 16, 8, 3, 2, 0xFFFF, {}, 6, profile, Bytes(rgb.data, rgb.data + rgb.total() * 3)};
    struct Case {
        const char* name;
        Bytes bytes;
        cv::Size size;
        Bytes icc, exif;  // expected in the output
    };
    const std::vector<Case> cases = {
        {"photo.jpg",
         jpeg_with_icc(jpeg_with_exif(jpeg, exif_block_with_artist(false, 6, artist)), profile),
         {16, 32},
         profile,
         exif_block_with_artist(false, 1, artist)},
        {"photo.png",
         png_with_icc(png_with_exif(png, exif_block_with_artist(true, 8, artist)), profile),
         {16, 32},
         profile,
         exif_block_with_artist(true, 1, artist)},
        {"photo.webp",
         webp_file_with_exif(webp, 32, 16, exif_block_with_artist(false, 6, artist), profile),
         {16, 32},
         profile,
         exif_block_with_artist(false, 1, artist)},
        {"photo.tif", tiff_file(tiff), {16, 32}, profile, {}},
        {"plain.jpg", jpeg, {32, 16}, {}, {}},
        {"grey.png", png_with_icc(grey_png, profile), {32, 16}, {}, {}},
    };
    // Each output format carries them in its own way; JPEG and WebP leave out a profile that does not fit as PNG does.
    struct Output {
        const char* name;
        void (*metadata)(const std::string& path, Bytes* icc, Bytes* exif);
    };
    for (const Output& o :
         {Output{"out.png", png_metadata}, Output{"out.jpg", jpeg_metadata}, Output{"out.webp", webp_metadata}}) {
        for (const Case& c : cases) {
            write_bytes(dir + "/" + c.name, c.bytes);
            ASSERT_EQ(run({"-i", dir + "/" + c.name, "-m", "scale", "--scale_ratio", "1.0", "--method", "lanczos", "-o",
                           dir + "/" + o.name}),
                      0)
                << c.name << " to " << o.name << ": " << err;
            EXPECT_EQ(cv::imread(dir + "/" + o.name, cv::IMREAD_UNCHANGED).size(), c.size)
                << c.name << " to " << o.name;
            Bytes icc, exif;
            o.metadata(dir + "/" + o.name, &icc, &exif);
            EXPECT_EQ(icc, c.icc) << c.name << " to " << o.name;
            EXPECT_EQ(exif, c.exif) << c.name << " to " << o.name;
        }
    }
}

TEST_F(Upscaler, TiffBlocksLargerThanThePictureAreRefusedBeforeTheyAreMade) {
    // Fault guarded: TIFFs of under 400 bytes whose tile tags claim tens of thousands of pixels for a picture of
    // one: each reader made room for a whole tile first, taking gigabytes and seconds before it refused the file.
    struct Case {
        const char* fault;
        TiffBlocks blocks;
    };
    const std::vector<Case> cases = {
        {"our reader's tile buffer (8-bit grey)", {1, 1, 8, 1, 1, 65520, 65520}},
        {"our reader's tile buffer (16-bit grey)", {3, 2, 16, 1, 1, 32768, 32768}},
        {"libtiff's RGBA reader's tile buffer (2-bit grey)", {1, 1, 2, 1, 1, 65520, 65520}},
        {"the library's codec's tile buffer (float samples)", {1, 1, 32, 1, 3, 16000, 16000}},
    };
    for (const Case& c : cases) {
        const Bytes file = tiff_with_blocks(c.blocks);
        ASSERT_LT(file.size(), 400u);
        write_bytes(dir + "/tiles.tif", file);
        const std::vector<std::string> args = {"-i",  dir + "/tiles.tif", "-m",      "scale", "--scale_ratio",
                                               "1.0", "--method",         "lanczos", "-o",    dir + "/out.png"};
        EXPECT_EQ(run(args), 1) << c.fault;
        EXPECT_EQ(err, "failure: damaged\nmirelo-converter: " + dir +
                           "/tiles.tif: the TIFF file is damaged (its strips or tiles do not fit the picture)\n")
            << c.fault;
#ifdef MEASURES_MEMORY
        long peak_kb = 0;
        run_program(UPSCALER_EXE, args, &out, &err, &peak_kb);
        EXPECT_LT(peak_kb / 1024, 300) << c.fault << ": peak " << peak_kb / 1024 << " MB";
#endif
    }
    // Small pictures in the usual 256 x 256 tiles are real files: read.
    TiffBlocks usual{10, 10, 8, 1, 1, 256, 256};
    usual.data_size = 256 * 256;
    write_bytes(dir + "/usual.tif", tiff_with_blocks(usual));
    ASSERT_EQ(run({"-i", dir + "/usual.tif", "-m", "scale", "--scale_ratio", "1.0", "--method", "lanczos", "-o",
                   dir + "/out.png"}),
              0)
        << err;
    EXPECT_EQ(png_samples(dir + "/out.png").at<uint8_t>(9, 9), 0x55);
}

// A small JPEG whose frame header claims width x height.
Bytes jpeg_claiming(uint16_t width, uint16_t height) {
    Bytes jpeg;
    cv::imencode(".jpg", photo_like(16, 16), jpeg);
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xC0) continue;
        jpeg[i + 5] = uint8_t(height >> 8);
        jpeg[i + 6] = uint8_t(height);
        jpeg[i + 7] = uint8_t(width >> 8);
        jpeg[i + 8] = uint8_t(width);
        break;
    }
    return jpeg;
}

TEST_F(Upscaler, SizesAreRefusedFromTheHeaderBeforeAnyPixelIsMade) {
    // Faults guarded: files of a few hundred bytes whose headers claim a canvas of a billion pixels, decoded
    // (gigabytes, seconds) before the output's size was found too large, or refused as damaged for want of the
    // pixels; a refusal naming the wrong file. The output's limits are 10^6 pixels a side and 2^31 in all; the
    // input's 2^30.
    const std::vector<uint8_t> palette = {0, 0, 0, 255, 255, 255};
    Bytes one_pixel_webp;
    cv::imencode(".webp", cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 255)), one_pixel_webp,
                 {cv::IMWRITE_WEBP_QUALITY, 101});
    const BmpLayout runs{40, 32768, 32767, 8, 1, false, {0, 0, 0, 255, 255, 255}, {}, {{0, 1}}};
    struct Case {
        const char* fault;
        const char* name;
        Bytes bytes;
        const char* ratio;
        bool output_refused;  // else the input's own size
    };
    const std::vector<Case> cases = {
        {"a GIF's 32768x32767 screen round a 1x1 frame", "screen.gif",
         gif_file(32768, 32767, palette, {{0, 0, 1, 1, {1}}}), "2.0", true},
        {"a GIF's 1x1 screen round a 1x1 frame placed at 30000, 30000", "placed.gif",
         gif_file(1, 1, palette, {{30000, 30000, 1, 1, {1}}}), "2.0", true},
        {"an animated WebP's 32768x32767 canvas round a 1x1 frame", "canvas.webp",
         animated_webp_on_canvas(32768, 32767, 1, 1, {one_pixel_webp}), "2.0", true},
        {"a run-length coded BMP of 32768x32767 that ends at once", "runs.bmp", bmp_file(runs), "2.0", true},
        {"a TIFF of 30000x30000 without its pixels", "big.tif", tiff_with_blocks({30000, 30000, 8, 1, 1, 0, 0, 1, 16}),
         "1.6", true},
        {"a JPEG whose frame header claims 32768x32767", "claims.jpg", jpeg_claiming(32768, 32767), "2.0", true},
        {"a GIF of 65535x65535, more pixels than an input may have, refused naming the output", "huge.gif",
         gif_file(65535, 65535, palette, {{0, 0, 1, 1, {1}}}), "1.0", false},
    };
    for (const Case& c : cases) {
        const std::string in = dir + "/" + c.name, output = dir + "/out.png";
        write_bytes(in, c.bytes);
        ASSERT_LT(c.bytes.size(), 1000u) << c.fault;
        const std::vector<std::string> args = {"-i",    in,         "-m",      "scale", "--scale_ratio",
                                               c.ratio, "--method", "lanczos", "-o",    output};
        EXPECT_EQ(run(args), 1) << c.fault;
        // The message line ends what the run says, after any line naming the failure's kind.
        const std::string line =
            "mirelo-converter: " +
            (c.output_refused ? output + ": the enlarged image would be too large" : in + ": the image is too large") +
            "\n";
        EXPECT_TRUE(err.size() >= line.size() && err.compare(err.size() - line.size(), line.size(), line) == 0)
            << c.fault << ": " << err;
        EXPECT_FALSE(file_exists(output)) << c.fault;
#ifdef MEASURES_MEMORY
        long peak_kb = 0;
        run_program(UPSCALER_EXE, args, &out, &err, &peak_kb);
        EXPECT_LT(peak_kb / 1024, 100) << c.fault << ": peak " << peak_kb / 1024 << " MB";
#endif
    }
}

TEST_F(Upscaler, CarriesATiffsExif) {
    // Fault guarded: a TIFF's EXIF data (its Exif directory and the artist, maker, date ... of its first directory)
    // dropped, while every other format's is carried into the PNG. Either byte order; a TIFF without any gives none.
    const std::string artist = "Mirelo Tester", taken = "2024:01:02 03:04:05";
    for (bool big : {false, true}) {
        write_bytes(dir + "/exif.tif", tiff_with_exif(big, artist, taken));
        ASSERT_EQ(run({"-i", dir + "/exif.tif", "-m", "scale", "--scale_ratio", "1.0", "--method", "lanczos", "-o",
                       dir + "/out.png"}),
                  0)
            << err;
        EXPECT_EQ(png_samples(dir + "/out.png").at<uint8_t>(1, 3), 210) << big;
        Bytes icc, exif;
        png_metadata(dir + "/out.png", &icc, &exif);
        const std::string block(exif.begin(), exif.end());
        ASSERT_GE(block.size(), 8u) << big;
        EXPECT_EQ(block.substr(0, 4), big ? std::string("MM\0*", 4) : std::string("II*\0", 4));
        EXPECT_NE(block.find(artist + '\0'), std::string::npos) << big;
        EXPECT_NE(block.find(taken + '\0'), std::string::npos) << big;
        EXPECT_EQ(exif_orientation(exif), 1) << big;
    }
    const cv::Mat photo = photo_like(8, 4);
    cv::Mat rgb;
    cv::cvtColor(photo, rgb, cv::COLOR_BGR2RGB);
    write_bytes(dir + "/plain.tif",
                tiff_file({8, 4, 8, 3, 2, 0xFFFF, {}, 1, {}, Bytes(rgb.data, rgb.data + rgb.total() * 3)}));
    ASSERT_EQ(run({"-i", dir + "/plain.tif", "-m", "scale", "--scale_ratio", "1.0", "-o", dir + "/out.png"}), 0) << err;
    Bytes icc, exif;
    png_metadata(dir + "/out.png", &icc, &exif);
    EXPECT_TRUE(exif.empty());
}

TEST_F(Upscaler, UnreadableInputIsStatusOneWithEarlierResultKept) {
    write_bytes(dir + "/noise.png", {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9});
    write_bytes(dir + "/empty.jpg", {});
    const cv::Mat photo = photo_like(64, 48);
    const auto cut = [&](const char* ext, const std::vector<int>& params, size_t keep_num, size_t keep_den) {
        std::vector<unsigned char> bytes;
        cv::imencode(ext, photo, bytes, params);
        bytes.resize(bytes.size() * keep_num / keep_den);
        return bytes;
    };
    write_bytes(dir + "/cut.png", cut(".png", {}, 60, 1000000));
    write_bytes(dir + "/half.png", cut(".png", {}, 1, 2));
    write_bytes(dir + "/half.jpg", cut(".jpg", {cv::IMWRITE_JPEG_QUALITY, 90}, 1, 2));
    write_bytes(dir + "/most.jpg", cut(".jpg", {cv::IMWRITE_JPEG_QUALITY, 90}, 9, 10));
    write_bytes(dir + "/half.webp", cut(".webp", {}, 1, 2));
    write_bytes(dir + "/half.tif", cut(".tif", {}, 1, 2));
    write_bytes(dir + "/half.bmp", cut(".bmp", {}, 1, 2));
    std::vector<unsigned char> scrambled;
    cv::imencode(".jpg", photo, scrambled, {cv::IMWRITE_JPEG_QUALITY, 90});
    for (size_t i = scrambled.size() / 2; i < scrambled.size() / 2 + 64; ++i)
        scrambled[i] = (i % 5 == 0) ? 0xFF : scrambled[i] ^ 0x5A;
    write_bytes(dir + "/scrambled.jpg", scrambled);
    Bytes dicom(128, 0);  // a medical image's preamble and mark, which some builds of the library's codecs take
    dicom.insert(dicom.end(), {'D', 'I', 'C', 'M', 2, 0, 0, 0, 'U', 'L', 4, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    write_bytes(dir + "/medical.png", dicom);
    const std::string ppm = "P6\n2 1\n255\n\x01\x02\x03\x04\x05\x06";
    write_bytes(dir + "/portable.png", Bytes(ppm.begin(), ppm.end()));
    // The kind in the failure line, which the front end words in the window's language: a file that begins as a
    // picture and breaks off is damaged, one that never was a picture (or cannot be read at all) is not one.
    struct Case {
        const char* fault;
        std::string input;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {"a damaged PNG header converted", dir + "/noise.png", "not-picture"},
        {"an empty file converted", dir + "/empty.jpg", "damaged"},
        {"a PNG cut short converted", dir + "/cut.png", "damaged"},
        {"a PNG cut in half converted", dir + "/half.png", "damaged"},
        {"a JPEG cut in half converted with a grey lower half", dir + "/half.jpg", "damaged"},
        {"a JPEG missing its last tenth converted", dir + "/most.jpg", "damaged"},
        {"a JPEG with corrupt coded data converted", dir + "/scrambled.jpg", "damaged"},
        {"a WebP cut in half converted", dir + "/half.webp", "damaged"},
        {"a TIFF cut in half converted", dir + "/half.tif", "damaged"},
        {"a BMP cut in half converted", dir + "/half.bmp", "damaged"},
        {"a file of a kind the help does not list handed to a medical-image reader that aborts", dir + "/medical.png",
         "not-picture"},
        {"a file of a kind the help does not list (portable pixmap) guessed at", dir + "/portable.png", "not-picture"},
        {"a missing file converted", dir + "/absent.jpg", "not-picture"},
        {"a folder converted", dir, "not-picture"},
    };
    const std::vector<unsigned char> earlier = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        for (const char* method : {"cnn", "lanczos"}) {
            write_bytes(dir + "/out.png", earlier);
            const std::vector<std::string> before = sorted_names(dir);
            EXPECT_EQ(
                run({"-i", c.input, "-m", "scale", "--scale_ratio", "2", "--method", method, "-o", dir + "/out.png"}),
                1)
                << c.fault << " (" << method << ")";
            const std::string told = std::string("failure: ") + c.kind + "\nmirelo-converter: " + c.input + ": ";
            EXPECT_TRUE(starts(err, told)) << c.fault << ": " << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << c.fault << ": " << err;
            EXPECT_EQ(read_bytes(dir + "/out.png"), earlier) << c.fault << ": the earlier result was replaced";
            EXPECT_EQ(sorted_names(dir), before) << c.fault << ": a file was left behind";
        }
    }
}

TEST_F(Upscaler, UnwritableOutputIsStatusOneWithNothingWritten) {
    // Fault guarded: a failed write reported as success, or a partial file left behind.
    const std::string in = save("in.png", photo_like(8, 8));
    write_bytes(dir + "/plain", {'x'});
    const std::string out_path = dir + "/plain/out.png";
    EXPECT_EQ(scale(in, "2.0", out_path), 1);
    EXPECT_TRUE(starts(err, "failure: cannot-write\nmirelo-converter: " + out_path + ": ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    std::vector<std::string> names = list_dir(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.png", "plain"}));
}

TEST_F(Upscaler, ReplacesAnExistingOutput) {
    const std::string in = save("in.png", photo_like(8, 6));
    write_bytes(dir + "/out.png", {'o', 'l', 'd'});
    ASSERT_EQ(scale(in, "2.0", dir + "/out.png"), 0) << err;
    EXPECT_EQ(cv::imread(dir + "/out.png").size(), cv::Size(16, 12));
}

// The first bytes of each format: PNG's signature, JPEG's start of image, a WebP's RIFF form and its first chunk
// (VP8L lossless, "VP8 " lossy, VP8X extended).
bool begins_with(const std::string& path, const std::string& start, size_t at = 0) {
    const Bytes b = read_bytes(path);
    return b.size() >= at + start.size() &&
           std::string(b.begin() + long(at), b.begin() + long(at + start.size())) == start;
}

TEST_F(Upscaler, WritesTheFormatTheNameAsks) {
    // Faults guarded: -o a.jpg (or a.webp) filled with PNG bytes; an extension in capitals not taken; a WebP made
    // lossy when no quality was asked for, or lossless when one was; --quality not reaching the JPEG encoder.
    const std::string in = save("in.png", photo_like(48, 32));
    ASSERT_EQ(scale(in, "2.0", dir + "/ref.png"), 0) << err;
    const cv::Mat ref = cv::imread(dir + "/ref.png", cv::IMREAD_UNCHANGED);
    struct Case {
        const char* fault;
        const char* name;
        std::vector<std::string> quality;
        std::string start;  // the file's first bytes
        std::string chunk;  // a WebP's first chunk, at byte 12
        double least_psnr;  // against the PNG; 0: the same pixels
    };
    const std::vector<Case> cases = {
        {"a PNG name given other bytes", "out.png", {}, "\x89PNG\r\n\x1a\n", "", 0},
        {"a JPEG name given PNG bytes", "out.jpg", {}, "\xFF\xD8\xFF", "", 34},
        {"a .JPEG name in capitals refused or given PNG bytes", "OUT.JPEG", {}, "\xFF\xD8\xFF", "", 34},
        {"a JPEG's quality not applied", "low.jpg", {"--quality", "30"}, "\xFF\xD8\xFF", "", 22},
        {"a WebP name given PNG bytes, or a lossy WebP where no quality was asked", "out.webp", {}, "RIFF", "VP8L", 0},
        {"a WebP's quality not applied (still lossless)", "low.webp", {"--quality", "60"}, "RIFF", "VP8 ", 24},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-i", in, "-m", "scale", "--scale_ratio", "2.0", "-o", dir + "/" + c.name};
        args.insert(args.end(), c.quality.begin(), c.quality.end());
        ASSERT_EQ(run(args), 0) << c.fault << ": " << err;
        const std::string path = dir + "/" + c.name;
        EXPECT_TRUE(begins_with(path, c.start)) << c.fault;
        EXPECT_TRUE(begins_with(path, c.chunk, 12)) << c.fault;
        const cv::Mat m = cv::imread(path, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(m.size(), ref.size()) << c.fault;
        if (c.least_psnr == 0)
            EXPECT_EQ(cv::norm(m, ref, cv::NORM_INF), 0.0) << c.fault;
        else
            EXPECT_GT(cv::PSNR(m, ref), c.least_psnr) << c.fault;
    }
    EXPECT_LT(read_bytes(dir + "/low.jpg").size(), read_bytes(dir + "/out.jpg").size()) << "quality 30 is not below 95";
}

TEST_F(Upscaler, JpegShowsTransparencyOverWhiteAndWebpKeepsIt) {
    // Faults guarded: a JPEG of a transparent picture showing the colour under the transparent pixels (black, or the
    // colour spread there for the networks) where a viewer of the PNG sees its background; 16-bit samples or grey
    // refused by the 8-bit formats; a WebP losing the alpha.
    cv::Mat picture(20, 30, CV_16UC4, cv::Scalar(0, 0, 0, 65535));
    picture(cv::Rect(0, 0, 15, 20)).setTo(cv::Scalar(0, 0, 0, 0));           // left half: black and fully transparent
    picture(cv::Rect(15, 0, 15, 20)).setTo(cv::Scalar(0, 0, 65535, 65535));  // right half: opaque red
    const std::string in = save("in.png", picture);
    cv::Mat grey(20, 30, CV_8UC1, cv::Scalar(77));
    const std::string grey_in = save("grey.png", grey);
    for (const char* method : {"cnn", "lanczos"}) {
        ASSERT_EQ(run({"-i", in, "-m", "scale", "--scale_ratio", "1.0", "--method", method, "-o", dir + "/a.jpg"}), 0)
            << err;
        const cv::Mat jpeg = cv::imread(dir + "/a.jpg", cv::IMREAD_UNCHANGED);
        ASSERT_EQ(jpeg.type(), CV_8UC3) << method;
        // Whole 8-pixel blocks on each side of the edge, which the JPEG's rounding does not cross.
        EXPECT_GE(cv::mean(jpeg(cv::Rect(0, 0, 8, 20)))[1], 250) << method << ": the transparent half is not white";
        EXPECT_LE(cv::mean(jpeg(cv::Rect(24, 0, 6, 20)))[1], 20) << method << ": the red half is not red";
        ASSERT_EQ(run({"-i", in, "-m", "scale", "--scale_ratio", "1.0", "--method", method, "-o", dir + "/a.webp"}), 0)
            << err;
        const cv::Mat webp = cv::imread(dir + "/a.webp", cv::IMREAD_UNCHANGED);
        ASSERT_EQ(webp.type(), CV_8UC4) << method;
        EXPECT_EQ(webp.at<cv::Vec4b>(10, 5)[3], 0) << method;
        const cv::Vec4b red = webp.at<cv::Vec4b>(10, 25);
        EXPECT_TRUE(red[0] < 8 && red[1] < 8 && red[2] > 247 && red[3] == 255) << method << ": " << red;
        for (const char* name : {"g.jpg", "g.webp"}) {
            ASSERT_EQ(
                run({"-i", grey_in, "-m", "scale", "--scale_ratio", "1.0", "--method", method, "-o", dir + "/" + name}),
                0)
                << name << ": " << err;
            EXPECT_NEAR(cv::mean(cv::imread(dir + "/" + name, cv::IMREAD_GRAYSCALE))[0], 77, 1.0) << name;
        }
    }
}

TEST_F(Upscaler, RefusesAnOutputNameOfNoKnownFormatAndLeavesIt) {
    // Faults guarded: -o notes.txt (or a name with no extension) overwritten with a PNG and a success status; the
    // refusal made only after the output's folder was probed with a file of its own; a quality accepted for it.
    const std::string in = save("in.png", photo_like(20, 10));
    const Bytes notes = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's'};
    write_bytes(dir + "/notes.txt", notes);
    const std::vector<std::string> before = sorted_names(dir);
    // A fixed old time on the folder and the file: any file made, replaced or removed in the folder changes it.
    const struct timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const std::string name : {"notes.txt", "result", "photo.png.bak"}) {
        const std::string output = dir + "/" + name;
        ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), long_ago, 0), 0);
        ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/notes.txt").c_str(), long_ago, 0), 0);
        EXPECT_EQ(run({"-i", in, "-m", "scale", "--scale_ratio", "2.0", "--quality", "90", "-o", output}), 2) << name;
        EXPECT_EQ(err,
                  "failure: usage\nmirelo-converter: cannot tell which format to write from the name '" + output +
                      "': end it in .png, .jpg, .jpeg or .webp, or give -o - for a PNG on standard output (see -h)\n")
            << name;
        EXPECT_EQ(read_bytes(dir + "/notes.txt"), notes) << name;
        EXPECT_EQ(sorted_names(dir), before) << name;
        struct stat folder, file;
        ASSERT_EQ(stat(dir.c_str(), &folder), 0);
        ASSERT_EQ(stat((dir + "/notes.txt").c_str(), &file), 0);
        EXPECT_EQ(folder.st_mtime, long_ago[1].tv_sec) << name << ": something was made in the folder";
        EXPECT_EQ(file.st_mtime, long_ago[1].tv_sec) << name << ": the file was written";
    }
}

TEST_F(Upscaler, WritesAPngToStandardOutput) {
    // Faults guarded: -o - taken for a file named "-"; progress lines (or anything else) mixed into the picture's
    // bytes; bytes changed on the way (a carriage return before each line feed, on Windows); a failure writing part of
    // a picture there.
    const std::string in = save("in.png", photo_like(300, 200));
    const std::vector<std::string> mode = {"-i", in, "-m", "noise_scale", "--scale_ratio", "2.0", "-j", "2"};
    std::vector<std::string> to_file = mode, to_stdout = mode;
    to_file.insert(to_file.end(), {"-o", dir + "/file.png"});
    to_stdout.insert(to_stdout.end(), {"-o", "-"});
    ASSERT_EQ(run(to_file), 0) << err;
    const Bytes file = read_bytes(dir + "/file.png");
    ASSERT_NE(std::find(file.begin(), file.end(), '\n'), file.end()) << "no line feed among the bytes to check";
    const std::vector<std::string> before = sorted_names(dir);
    ASSERT_EQ(run(to_stdout), 0) << err;
    EXPECT_TRUE(out == std::string(file.begin(), file.end()))
        << out.size() << " bytes on standard output, " << file.size() << " in the file";
    EXPECT_EQ(err.find("progress"), std::string::npos) << err;
    EXPECT_EQ(sorted_names(dir), before);
    EXPECT_EQ(run({"-i", dir + "/absent.png", "-m", "scale", "--scale_ratio", "2.0", "-o", "-"}), 1);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(starts(err, "failure: not-picture\n")) << err;
}

TEST_F(Upscaler, RefusesToWriteAPictureOnATerminal) {
    // Fault guarded: -o - typed at a terminal filling the screen with a picture's bytes, control codes among them.
    const std::string in = save("in.png", photo_like(20, 10));
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(terminal, 0) << std::strerror(errno);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string screen = ptsname(terminal);
    const std::string err_path = dir + "/stderr";
    const std::vector<std::string> args = {UPSCALER_EXE, "-i", in, "-m", "scale", "--scale_ratio", "2.0", "-o", "-"};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, screen.c_str(), O_WRONLY | O_NOCTTY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, UPSCALER_EXE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const Bytes said = read_bytes(err_path);
    EXPECT_EQ(std::string(said.begin(), said.end()),
              "failure: cannot-write\nmirelo-converter: standard output: is a terminal; a picture is not written there "
              "(redirect it to a file or a program)\n");
    char shown[64];
    EXPECT_LE(read(terminal, shown, sizeof shown), 0) << "bytes reached the terminal";
    close(terminal);
    EXPECT_EQ(sorted_names(dir), (std::vector<std::string>{"in.png", "stderr"}));
}

TEST_F(Upscaler, SizesBeyondTheLimitsAreTooLarge) {
    // Faults guarded: a result too large for its format found only by the encoder, after the work; an input or a
    // result beyond the limits told as some other failure, which the window would word wrongly.
    const std::string in = save("in.png", photo_like(30, 20)), thin = save("thin.png", photo_like(30, 2));
    write_bytes(dir + "/claims.png", png_header_claiming(40000, 40000));
    struct Case {
        const char* fault;
        std::string input, ratio, output, words;
    };
    const std::vector<Case> cases = {
        {"an input of 1.6 gigapixels", dir + "/claims.png", "1.0", dir + "/out.png", "the image is too large"},
        {"a result of 2.4 gigapixels", in, "2000", dir + "/out.png", "the enlarged image would be too large"},
        {"a WebP wider than WebP holds", in, "600", dir + "/out.webp",
         "the result, 18000 x 12000 pixels, would be too large for WebP, which holds at most 16383 pixels a side (a "
         "PNG "
         "holds it)"},
        {"a JPEG wider than JPEG holds", thin, "2200", dir + "/out.jpg",
         "the result, 66000 x 4400 pixels, would be too large for JPEG, which holds at most 65500 pixels a side (a PNG "
         "holds it)"},
    };
    const std::vector<std::string> before = sorted_names(dir);
    for (const Case& c : cases) {
        EXPECT_EQ(run({"-i", c.input, "-m", "scale", "--scale_ratio", c.ratio, "--method", "lanczos", "-o", c.output}),
                  1)
            << c.fault;
        EXPECT_TRUE(starts(err, "failure: too-large\n")) << c.fault << ": " << err;
        EXPECT_NE(err.find(c.words), std::string::npos) << c.fault << ": " << err;
        EXPECT_EQ(out.find("progress"), std::string::npos) << c.fault << ": work was done first";
        EXPECT_EQ(sorted_names(dir), before) << c.fault;
    }
}

#ifdef MEASURES_MEMORY
TEST_F(Upscaler, MemoryThatRunsOutIsOutOfMemory) {
    // Fault guarded: a picture that does not fit in the memory there is told as some other failure (or not at all),
    // which the window would word wrongly. The memory is an address-space limit on the program, well below the
    // 256 MB the picture's samples take.
    write_bytes(dir + "/flat.png", flat_grey_png(16000, 16000));
    const int status = run_program("/usr/bin/prlimit",
                                   {"--as=" + std::to_string(150 << 20), "--", UPSCALER_EXE, "-i", dir + "/flat.png",
                                    "-m", "scale", "--scale_ratio", "1.0", "-j", "1", "-o", dir + "/out.png"},
                                   &out, &err, nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(starts(err, "failure: out-of-memory\n")) << err;
    EXPECT_EQ(sorted_names(dir), std::vector<std::string>{"flat.png"});
}
#endif

TEST_F(Upscaler, ReportsProgressTileByTile) {
    // Faults guarded: no progress for the front end to show; a count that never reaches its total
    // or runs past it; progress held in a buffer until the end.
    // A thin strip runs pieces that share tiles: its total must count tiles, not pieces.
    const std::string in = save("in.png", photo_like(300, 200)), strip = save("strip.png", photo_like(5, 900));
    struct Case {
        std::vector<std::string> mode;
        std::string input;
    };
    for (const Case& c :
         {Case{{"-m", "scale", "--scale_ratio", "2.0"}, in}, Case{{"-m", "noise_scale", "--scale_ratio", "1.6"}, in},
          Case{{"-m", "scale", "--scale_ratio", "2.0", "--method", "lanczos"}, in},
          Case{{"-m", "noise_scale", "--scale_ratio", "2.0"}, strip}}) {
        std::vector<std::string> args = {"-i", c.input, "-o", dir + "/out.png"};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        ASSERT_EQ(run(args), 0) << err;
        std::istringstream lines(out);
        std::string word;
        long long done, total, expected = 1, last_total = -1;
        while (lines >> word >> done >> total) {
            EXPECT_EQ(word, "progress");
            EXPECT_EQ(done, expected++) << c.mode[1];
            EXPECT_LE(done, total);
            last_total = total;
        }
        EXPECT_EQ(expected - 1, last_total) << c.mode[1] << ": " << out;
    }
}

TEST_F(Upscaler, MissingOrDamagedModelIsStatusOneNamingTheFile) {
    // Faults guarded: a missing network crashing the program or passing for success with no
    // output; the message not saying which file; the resampler made to need the networks.
    const std::string bin = dir + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    const std::string exe = bin + "/mirelo-converter_x64";
    write_bytes(exe, read_bytes(UPSCALER_EXE));
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    const std::string in = save("in.png", photo_like(20, 16));
    struct Case {
        const char* fault;
        const char* model_bytes;  // null: no models folder at all
        std::vector<std::string> mode;
        const char* file;
    };
    const std::vector<Case> cases = {
        {"no models folder", nullptr, {"-m", "scale", "--scale_ratio", "2.0"}, "x2.onnx"},
        {"a damaged x2 network", "garbage", {"-m", "scale", "--scale_ratio", "1.5"}, "x2.onnx"},
        {"no noise network", nullptr, {"-m", "noise", "--noise_level", "2"}, "noise2.onnx"},
    };
    for (const Case& c : cases) {
        remove_tree(bin + "/models");
        if (c.model_bytes != nullptr) {
            ASSERT_EQ(mkdir((bin + "/models").c_str(), 0755), 0);
            write_bytes(bin + "/models/x2.onnx", std::vector<unsigned char>(c.model_bytes, c.model_bytes + 7));
        }
        std::vector<std::string> args = {"-i", in, "-o", dir + "/out.png"};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        EXPECT_EQ(run_program(exe, args, &out, &err, nullptr), 1) << c.fault;
        EXPECT_NE(err.find("failure: model\nmirelo-converter: " + bin + "/models/" + c.file + ": "), std::string::npos)
            << c.fault << ": " << err;
        EXPECT_FALSE(file_exists(dir + "/out.png")) << c.fault;
        args.insert(args.end(), {"--method", "lanczos"});
        EXPECT_EQ(run_program(exe, args, &out, &err, nullptr), 0) << c.fault << " (lanczos): " << err;
        unlink((dir + "/out.png").c_str());
    }
}

TEST_F(Upscaler, NetworksBeatLanczosAndTheJpeg) {
    // Faults guarded: networks that enlarge no better than the resampler (wrong model, wrong
    // channel order or range, tiles misplaced); noise removal that harms a JPEG. The bars are the
    // shipped networks' own figures less a margin (the photo crop, thin lattice against sky, is
    // the harder of the two).
    struct Case {
        const char* fixture;
        double x2_gain_db;      // over OpenCV's Lanczos of the area-halved picture
        double level1_gain_db;  // over the quality-75 JPEG itself
        double level2_gain_db;  // over the quality-50 JPEG itself
    };
    // The networks of the second design give, at level 1, +0.60 and +4.92 here (the first gave +0.52 and +3.79) and,
    // at level 2, +0.64 and +4.75 (the first +0.50 and +3.97): the bars refuse the first ones.
    for (const Case& c : {Case{"photo_crop.png", 0.3, 0.55, 0.55}, Case{"flat_icon.png", 3.0, 4.6, 4.3}}) {
        const cv::Mat original = cv::imread(std::string(UPSCALER_TESTDATA "/") + c.fixture, cv::IMREAD_COLOR);
        ASSERT_FALSE(original.empty()) << c.fixture;
        cv::Mat half, lanczos;
        cv::resize(original, half, cv::Size(original.cols / 2, original.rows / 2), 0, 0, cv::INTER_AREA);
        cv::resize(half, lanczos, original.size(), 0, 0, cv::INTER_LANCZOS4);
        ASSERT_EQ(run({"-i", save("half.png", half), "-m", "scale", "--scale_ratio", "2.0", "-j", "2", "-o",
                       dir + "/x2.png"}),
                  0)
            << err;
        const double x2 = psnr_of_file(dir + "/x2.png", original), base = cv::PSNR(lanczos, original);
        EXPECT_GE(x2, base + c.x2_gain_db) << c.fixture << ": x2 " << x2 << " dB, Lanczos " << base << " dB";

        for (int level : {1, 2}) {
            std::vector<unsigned char> jpeg;
            cv::imencode(".jpg", original, jpeg, {cv::IMWRITE_JPEG_QUALITY, level == 1 ? 75 : 50});
            write_bytes(dir + "/in.jpg", jpeg);
            ASSERT_EQ(run({"-i", dir + "/in.jpg", "-m", "noise", "--noise_level", std::to_string(level), "-o",
                           dir + "/clean.png"}),
                      0)
                << err;
            const double clean = psnr_of_file(dir + "/clean.png", original);
            const double before = cv::PSNR(cv::imdecode(jpeg, cv::IMREAD_COLOR), original);
            EXPECT_GE(clean, before + (level == 1 ? c.level1_gain_db : c.level2_gain_db))
                << c.fixture << ": level " << level << " " << clean << " dB, JPEG " << before << " dB";
        }
    }
}

TEST_F(Upscaler, ThreadCountDoesNotChangeTheFile) {
    // Fault guarded: -j 1 and -j 2 giving different pictures.
    const std::string in = save("in.png", photo_like(90, 70));
    for (const std::string mode : {"scale", "noise_scale"}) {
        std::vector<cv::Mat> results;
        for (const char* j : {"1", "2"}) {
            ASSERT_EQ(run({"-i", in, "-m", mode, "--scale_ratio", "1.6", "-j", j, "-o", dir + "/out.png"}), 0) << err;
            results.push_back(cv::imread(dir + "/out.png", cv::IMREAD_UNCHANGED));
        }
        EXPECT_EQ(cv::norm(results[0], results[1], cv::NORM_INF), 0.0) << mode;
    }
}

TEST_F(Upscaler, StopSignalRemovesTheTemporaryFile) {
    // Fault guarded: the front end's cancel (SIGTERM), a Ctrl-C or any other signal whose default is to end
    // the program (SIGUSR1 among them) leaving a large hidden .name.png.PID.part beside the output.
    const std::string in = save("in.png", photo_like(1200, 900));
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
        const int pid =
            start_upscaler_exe({"-i", in, "-m", "scale", "--scale_ratio", "2.0", "-j", "1", "-o", dir + "/out.png"});
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(wait_for_rows_written(dir + "/out.png", pid)) << "the conversion ended before it could be stopped";
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
        EXPECT_EQ(sorted_names(dir), std::vector<std::string>{"in.png"}) << sig;
    }
}

TEST_F(Upscaler, KilledRunLeavesOnlyTheTemporaryFileNamedFromTheOutput) {
    // Faults guarded: after a SIGKILL (the out-of-memory killer, the front end's kill after its
    // grace period) a temporary file under a random name the front end cannot find; the next run
    // failing on, or leaving, the one a killed run left.
    const std::string in = save("in.png", photo_like(1200, 900));
    const std::string output = dir + "/in(scale)(x2.0).png";
    const int pid = start_upscaler_exe({"-i", in, "-m", "scale", "--scale_ratio", "2.0", "-j", "1", "-o", output});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_rows_written(output, pid)) << "the conversion ended before it could be killed";
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(sorted_names(dir),
              (std::vector<std::string>{".in(scale)(x2.0).png." + std::to_string(pid) + ".part", "in.png"}));
    const std::string small = save("small.png", photo_like(30, 20));
    ASSERT_EQ(scale(small, "2.0", output), 0) << err;
    EXPECT_EQ(cv::imread(output).size(), cv::Size(60, 40));
    std::vector<std::string> expected = {"in(scale)(x2.0).png", "in.png", "small.png"};
    // The killed run's file is the front end's to remove: a later run leaves another run's file alone.
    expected.insert(expected.begin(), ".in(scale)(x2.0).png." + std::to_string(pid) + ".part");
    EXPECT_EQ(sorted_names(dir), expected);
}

// Whether a temporary file of some run for output has rows in it.
bool some_temp_file_has_rows(const std::string& dir, const std::string& output_name) {
    for (const std::string& name : list_dir(dir)) {
        struct stat st;
        if (name.compare(0, output_name.size() + 2, "." + output_name + ".") == 0 &&
            stat((dir + "/" + name).c_str(), &st) == 0 && st.st_size > 0)
            return true;
    }
    return false;
}

TEST_F(Upscaler, TwoRunsOnOneOutputKeepToTheirOwnFiles) {
    // Fault guarded: a fixed temporary name, so that a second run on the same output removed the first one's file
    // (two copies of the front end, one picture dropped on both: "File exists", then "No such file or directory",
    // and no output). A second run started while the first writes must leave the first's file alone: both succeed,
    // and the outputs are whole pictures. Started together, at least one succeeds and neither leaves a file.
    const std::string big = save("big.png", photo_like(1200, 900)), small = save("small.png", photo_like(30, 20));
    const std::string output = dir + "/out.png";
    const int first = start_upscaler_exe({"-i", big, "-m", "scale", "--scale_ratio", "2.0", "-j", "1", "-o", output});
    ASSERT_GT(first, 0);
    bool writing = false;
    for (int i = 0; i < 24000 && !writing; ++i) {  // up to 2 minutes on a loaded machine
        writing = some_temp_file_has_rows(dir, "out.png");
        if (!writing) usleep(5000);
    }
    EXPECT_TRUE(writing) << "the first run ended before the second started";
    EXPECT_EQ(run_program(UPSCALER_EXE,
                          {"-i", small, "-m", "scale", "--scale_ratio", "2.0", "--method", "lanczos", "-o", output},
                          &out, &err, nullptr),
              0)
        << "the second run: " << err;
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the first run failed (its file was taken): status "
        << (WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
    // The second run's result appeared at the output while the first ran: it is kept, and the first result is the
    // numbered copy beside it.
    EXPECT_EQ(cv::imread(output).size(), cv::Size(60, 40));
    EXPECT_EQ(cv::imread(dir + "/out (2).png").size(), cv::Size(2400, 1800));
    EXPECT_EQ(sorted_names(dir), (std::vector<std::string>{"big.png", "out (2).png", "out.png", "small.png"}));
    unlink(output.c_str());
    unlink((dir + "/out (2).png").c_str());

    const std::vector<std::string> args = {"-i", small, "-m", "scale", "--scale_ratio", "2.0", "-j", "1", "-o", output};
    const int a = start_upscaler_exe(args), b = start_upscaler_exe(args);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    int successes = 0;
    for (int pid : {a, b}) {
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
        EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
        successes += WEXITSTATUS(status) == 0;
    }
    EXPECT_GE(successes, 1);
    EXPECT_EQ(cv::imread(output).size(), cv::Size(60, 40));
    // Both succeed, the later one beside the earlier one's result; neither leaves a temporary file.
    std::vector<std::string> expected = {"big.png", "out.png", "small.png"};
    if (successes == 2) expected.insert(expected.begin() + 1, "out (2).png");
    EXPECT_EQ(sorted_names(dir), expected);
}

TEST_F(Upscaler, AFileSavedAtTheOutputDuringTheRunIsKept) {
    // Fault guarded: a file someone saved at the output name while the picture was made (in place of nothing, or of
    // the earlier result the run was asked to replace) was replaced by the result without a word. It is kept, and the
    // result goes to the first free numbered copy.
    const std::string in = save("in.png", photo_like(1200, 900));
    const std::string output = dir + "/out.png";
    for (const bool earlier_result : {false, true}) {
        SCOPED_TRACE(earlier_result ? "an earlier result replaced during the run" : "nothing there at the start");
        for (const std::string& name : list_dir(dir))
            if (name != "in.png") unlink((dir + "/" + name).c_str());
        if (earlier_result) write_bytes(output, {'o', 'l', 'd'});
        const int pid = start_upscaler_exe({"-i", in, "-m", "scale", "--scale_ratio", "2.0", "-j", "1", "-o", output});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for_rows_written(output, pid)) << "the conversion ended before the file could be saved";
        // Saved as programs save, a new file renamed into place.
        write_bytes(dir + "/saving", {'m', 'i', 'n', 'e'});
        ASSERT_EQ(rename((dir + "/saving").c_str(), output.c_str()), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(read_bytes(output), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}))
            << "the saved file was replaced";
        EXPECT_EQ(cv::imread(dir + "/out (2).png").size(), cv::Size(2400, 1800));
        EXPECT_EQ(sorted_names(dir), (std::vector<std::string>{"in.png", "out (2).png", "out.png"}));
    }
}

TEST_F(Upscaler, ABrokenOutputPipeStopsNothingAndLeavesNothing) {
    // Fault guarded: the front end killed, so that the up-scaler's next progress or error line met a closed pipe:
    // SIGPIPE ended it, leaving its temporary file (tens of megabytes) beside the picture. The work goes on to
    // its end; a failure still fails with its status and leaves nothing.
    const std::string in = save("in.png", photo_like(300, 200));
    write_bytes(dir + "/plain", {'x'});
    struct Case {
        const char* fault;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"a conversion that prints progress killed by its first line",
         {"-i", in, "-m", "noise_scale", "--scale_ratio", "2.0", "-j", "1", "-o", dir + "/out.png"},
         0,
         {"in.png", "out.png", "plain"}},
        {"a failure killed by its message, not ended by its status",
         {"-i", in, "-m", "scale", "--scale_ratio", "2.0", "-o", dir + "/plain/out.png"},
         1,
         {"in.png", "plain"}},
    };
    for (const Case& c : cases) {
        const int pid = start_upscaler_exe_into_closed_pipe(c.args);
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << c.fault << ": ended by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.fault;
        EXPECT_EQ(sorted_names(dir), c.names) << c.fault;
        if (c.status == 0) {
            EXPECT_EQ(cv::imread(dir + "/out.png").size(), cv::Size(600, 400)) << c.fault;
        }
        unlink((dir + "/out.png").c_str());
    }
}

struct PlaceCase {
    const char* fault;
    std::string output;  // below the scratch folder
    const char* reason;
};

TEST_F(Upscaler, BadOutputPlaceFailsBeforeAnyWork) {
    // Fault guarded, for each reason: a place that cannot take the output found only when the
    // finished picture is written, after a denoise pass or all of the work. The network runs would
    // print progress lines; none may appear. Nothing is left behind.
    const std::string long_stem(246, 'a');  // a long input name, as the front end extends it
    const std::string in = save(long_stem + ".png", photo_like(300, 200));
    write_bytes(dir + "/plain", {'x'});
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    const std::vector<PlaceCase> cases = {
        {"a path through a regular file", "/plain/out.png", "Not a directory"},
        {"a missing folder", "/absent/out.png", "No such file or directory"},
        {"an output name longer than the file system's limit", "/" + long_stem + "(noise_scale)(x2.0)(level1).png",
         "File name too long"},
        {"an existing folder as the output", "/folder", "Is a directory"},
    };
    const std::vector<std::string> before = sorted_names(dir);
    for (const PlaceCase& c : cases) {
        for (const char* method : {"cnn", "lanczos"}) {
            const std::string output = dir + c.output;
            EXPECT_EQ(run({"-i", in, "-m", "noise_scale", "--noise_level", "1", "--scale_ratio", "2.0", "--method",
                           method, "-o", output}),
                      1)
                << c.fault << " (" << method << ")";
            EXPECT_EQ(err, "failure: cannot-write\nmirelo-converter: " + output + ": " + c.reason + "\n")
                << c.fault << " (" << method << ")";
            EXPECT_EQ(out.find("progress"), std::string::npos) << c.fault << " (" << method << "): work was done first";
            EXPECT_EQ(sorted_names(dir), before) << c.fault << " (" << method << ")";
            EXPECT_TRUE(list_dir(dir + "/folder").empty()) << c.fault << " (" << method << ")";
        }
    }
}

// What a test made at a path: a node as mknod/mkfifo make them (root only for devices), and how to tell it is still there.
struct UnixNode {
    const char* what;  // as the message names it
    mode_t mode;
    dev_t device;
};

const std::vector<UnixNode> unix_nodes = {
    {"a character device", S_IFCHR | 0666, makedev(1, 3)},  // the null device's numbers, made in the scratch folder
    {"a named pipe (FIFO)", S_IFIFO | 0666, 0},
};

bool make_node(const std::string& path, const UnixNode& n) { return mknod(path.c_str(), n.mode, n.device) == 0; }

bool still_the_node(const std::string& path, const UnixNode& n) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == (n.mode & S_IFMT);
}

TEST_F(Upscaler, UnixNodeAsOutputIsRefusedAndKept) {
    // Fault guarded: as root, a device or a named pipe given as -o replaced by an ordinary PNG file (-o /dev/null
    // made the system's null device a picture); as a normal user, the false reason "Permission denied".
    const std::string in = save("in.png", photo_like(30, 20));
    for (const UnixNode& n : unix_nodes) {
        const std::string output = dir + "/node.png";
        if (!make_node(output, n)) {
            ADD_FAILURE() << n.what << ": cannot be made here (tests run as root): " << std::strerror(errno);
            continue;
        }
        for (const char* method : {"cnn", "lanczos"}) {
            EXPECT_EQ(run({"-i", in, "-m", "scale", "--scale_ratio", "2.0", "--method", method, "-o", output}), 1)
                << n.what;
            EXPECT_EQ(err, "failure: cannot-write\nmirelo-converter: " + output + ": " + n.what +
                               " stands there, not a file; it is left as it is\n")
                << n.what;
            EXPECT_TRUE(still_the_node(output, n)) << n.what << ": replaced";
            EXPECT_EQ(sorted_names(dir), (std::vector<std::string>{"in.png", "node.png"})) << n.what;
        }
        unlink(output.c_str());
    }
}

TEST_F(Upscaler, UnixNodeAsInputIsRefusedAtOnce) {
    // Faults guarded: -i naming an endless device read until memory ran out (1.1 GB in 8 s and growing); a queued
    // file swapped for a named pipe with no writer hanging the run, and with it the batch.
    for (const UnixNode& n : {UnixNode{"a character device", S_IFCHR | 0666, makedev(1, 5)},  // the zero device's
                              UnixNode{"a named pipe (FIFO)", S_IFIFO | 0666, 0}}) {
        const std::string input = dir + "/in.png";
        if (!make_node(input, n)) {
            ADD_FAILURE() << n.what << ": cannot be made here (tests run as root): " << std::strerror(errno);
            continue;
        }
        EXPECT_EQ(scale(input, "2.0", dir + "/out.png"), 1) << n.what;
        EXPECT_EQ(err, "failure: not-picture\nmirelo-converter: " + input + ": not a file but " + n.what + "\n")
            << n.what;
        EXPECT_EQ(sorted_names(dir), std::vector<std::string>{"in.png"}) << n.what;
        unlink(input.c_str());
    }
}

TEST_F(Upscaler, OutputThatIsTheInputIsRefused) {
    // Fault guarded: -o naming the input file itself, directly or by another way to it, replaced the picture with
    // its own enlargement: the original was lost. The file is told by its identity, not by its name.
    const cv::Mat photo = photo_like(30, 20);
    const std::string in = save("c.png", photo);
    const Bytes original = read_bytes(in);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink(in.c_str(), (dir + "/link.png").c_str()), 0);
    ASSERT_EQ(link(in.c_str(), (dir + "/hard.png").c_str()), 0);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"the same name", in},
        {"another spelling of the path", dir + "/sub/../c.png"},
        {"a symbolic link to the input", dir + "/link.png"},
        {"a hard link to the input", dir + "/hard.png"},
    };
    const std::vector<std::string> before = sorted_names(dir);
    for (const auto& c : cases) {
        EXPECT_EQ(scale(in, "2.0", c.second), 1) << c.first;
        EXPECT_EQ(err, "failure: cannot-write\nmirelo-converter: " + c.second +
                           ": is the input file itself; a result never replaces its own input\n")
            << c.first;
        EXPECT_EQ(read_bytes(in), original) << c.first << ": the input was replaced";
        EXPECT_EQ(sorted_names(dir), before) << c.first;
    }
    // The link's own name as the input, the file's as the output: the same picture all the same.
    EXPECT_EQ(scale(dir + "/link.png", "2.0", in), 1);
    EXPECT_EQ(read_bytes(in), original);
}

TEST_F(Upscaler, LongNamesThatFitAreWrittenUnchanged) {
    // Faults guarded: a name within the limit refused because its temporary file's name is longer;
    // a name shortened instead of written as asked; a temporary name cut inside a UTF-8 character.
    const std::string in = save("in.png", photo_like(12, 10));
    std::string japanese;
    for (int i = 0; i < 81; ++i) japanese += "猫";  // 243 bytes
    for (const std::string& name : {std::string(251, 'b') + ".png", japanese + "(x2.0).png"}) {
        ASSERT_LE(name.size(), 255u);
        ASSERT_EQ(scale(in, "2.0", dir + "/" + name), 0) << name.size() << " bytes: " << err;
        std::vector<std::string> expected = {"in.png", name};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted_names(dir), expected) << name.size() << " bytes";
        unlink((dir + "/" + name).c_str());
    }
    EXPECT_EQ(upscaler_temp_path(dir + "/" + japanese + ".png", 4294967295u),
              dir + "/." + japanese.substr(0, 198) + ".4294967295.part");
}

TEST_F(Upscaler, ReadOnlyFileSystemFailsBeforeAnyWork) {
    // Fault guarded: a denoise pass run in full before "Read-only file system". The read-only
    // folder is a tmpfs mounted read-only in a private mount namespace (root ignores permissions,
    // so a chmod would not do).
    std::string probe_out, probe_err;
    if (run_program("/usr/bin/unshare", {"--user", "--map-root-user", "--mount", "true"}, &probe_out, &probe_err,
                    nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here: " << probe_err;
    const std::string in = save("in.png", photo_like(300, 200));
    const std::string ro = dir + "/ro";
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    const std::string output = ro + "/out.png";
    const int status = run_program("/usr/bin/unshare",
                                   {"--user",
                                    "--map-root-user",
                                    "--mount",
                                    "--",
                                    "/bin/sh",
                                    "-c",
                                    "mount -t tmpfs -o ro none \"$1\" && shift && exec \"$@\"",
                                    "sh",
                                    ro,
                                    UPSCALER_EXE,
                                    "-i",
                                    in,
                                    "-m",
                                    "noise_scale",
                                    "--noise_level",
                                    "2",
                                    "--scale_ratio",
                                    "2.0",
                                    "-o",
                                    output},
                                   &out, &err, nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "failure: cannot-write\nmirelo-converter: " + output + ": Read-only file system\n");
    EXPECT_EQ(out.find("progress"), std::string::npos) << "work was done first";
}

#ifdef MEASURES_MEMORY
TEST_F(Upscaler, MemoryDoesNotGrowWithTheOutput) {
    // Fault guarded: the whole enlarged picture (or its float copy) held in memory before the PNG
    // is written: a big enlargement then needs many gigabytes.
    struct Case {
        const char* method;
        int width, height;
        const char* ratio;
        double output_mb;  // the output's samples, which must not all be held at once
    };
    for (const Case& c : {Case{"lanczos", 1200, 1000, "8", 230.0}, Case{"cnn", 400, 300, "12", 52.0}}) {
        long small_kb = 0, big_kb = 0;
        const std::string small = save("small.png", photo_like(40, 30));
        ASSERT_EQ(run_program(UPSCALER_EXE,
                              {"-i", small, "-m", "scale", "--scale_ratio", c.ratio, "--method", c.method, "-o",
                               dir + "/out.png"},
                              &out, &err, &small_kb),
                  0)
            << err;
        const std::string big = save("big.png", photo_like(c.width, c.height));
        ASSERT_EQ(run_program(UPSCALER_EXE,
                              {"-i", big, "-m", "scale", "--scale_ratio", c.ratio, "--method", c.method, "-o",
                               dir + "/out.png"},
                              &out, &err, &big_kb),
                  0)
            << err;
        EXPECT_LT((big_kb - small_kb) / 1024.0, 0.6 * c.output_mb) << c.method << ": peak " << big_kb / 1024 << " MB";
    }
}
#endif

}  // namespace
