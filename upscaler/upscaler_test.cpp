// Tests of the built mirelo-converter program as the front end runs it: statuses, sizes, formats, files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "upscaler/exif_bytes.h"
#include "upscaler/test_images.h"

namespace {

std::vector<std::string> sorted_names(const std::string& dir) {
  std::vector<std::string> names = list_dir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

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
  struct Case {
    const char* fault;
    std::vector<std::string> args;
    int status;
    const char* stream;  // where the usage text must appear
  };
  const std::vector<Case> cases = {
      {"help is an error or goes to stderr", {"--help"}, 0, "out"},
      {"an unknown option is not a usage error", {"-i", "a.png", "-m", "scale", "--scale_ratio", "2", "-o", "b.png", "-x"}, 2, "err"},
      {"a missing value is not a usage error", {"-i", "a.png", "-m", "scale", "-o"}, 2, "err"},
      {"a bad ratio is not a usage error", {"-i", "a.png", "-m", "scale", "--scale_ratio", "-1", "-o", "b.png"}, 2, "err"},
      {"a bad level with a noise mode is not a usage error", {"-i", "a.png", "-m", "noise", "--noise_level", "5", "-o", "b.png"}, 2, "err"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), c.status) << c.fault;
    EXPECT_NE((std::string(c.stream) == "out" ? out : err).find("usage:"), std::string::npos) << c.fault;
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
                         ::testing::Values(RatioCase{"1.0", 21, 13}, RatioCase{"1.5", 32, 20},
                                           RatioCase{"1.6", 34, 21}, RatioCase{"2.0", 42, 26}),
                         [](const ::testing::TestParamInfo<RatioCase>& i) { return test_name(std::string("x") + i.param.ratio); });

TEST_F(Upscaler, ModesDecideSize) {
  // Faults guarded: noise mode resizing by the ratio it must ignore; noise_scale not resizing;
  // names with blanks, brackets and Japanese (as the front end makes them) mangled.
  const std::string in = save("猫 photo.v2.jpg", photo_like(20, 10));
  const std::string noise_out = dir + "/猫 photo.v2(noise)(x2.0)(level2).png";
  ASSERT_EQ(run({"-i", in, "-m", "noise", "-j", "1", "--scale_ratio", "2.0", "--noise_level", "2", "-o", noise_out}), 0) << err;
  EXPECT_EQ(cv::imread(noise_out).size(), cv::Size(20, 10));
  ASSERT_EQ(run({"--noise_level", "1", "-o", dir + "/ns.png", "-m", "noise_scale", "--scale_ratio", "1.5", "-i", in}), 0) << err;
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
                   dir + "/alpha_out.png"}), 0) << c.method << ": " << err;
    const cv::Mat a = cv::imread(dir + "/alpha_out.png", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(a.type(), CV_8UC4) << c.method;
    EXPECT_LE(cv::norm(a.at<cv::Vec4b>(10, 0), cv::Vec4b(10, 200, 30, 255), cv::NORM_INF), c.colour_tolerance) << c.method;
    EXPECT_EQ(a.at<cv::Vec4b>(10, 0)[3], 255) << c.method;
    EXPECT_EQ(a.at<cv::Vec4b>(10, 19)[3], 0) << c.method;

    cv::Mat deep;
    photo_like(12, 8).convertTo(deep, CV_16UC3, 257.0, 3.0);
    ASSERT_EQ(run({"-i", save("deep.png", deep), "-m", "scale", "--scale_ratio", "1.5", "--method", c.method, "-o",
                   dir + "/deep_out.png"}), 0) << c.method << ": " << err;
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
    ASSERT_EQ(run({"-i", in, "-m", "scale", "--scale_ratio", "2.0", "--method", method, "-o", dir + "/out.png"}), 0) << err;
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
  std::vector<unsigned char> scrambled;
  cv::imencode(".jpg", photo, scrambled, {cv::IMWRITE_JPEG_QUALITY, 90});
  for (size_t i = scrambled.size() / 2; i < scrambled.size() / 2 + 64; ++i) scrambled[i] = (i % 5 == 0) ? 0xFF : scrambled[i] ^ 0x5A;
  write_bytes(dir + "/scrambled.jpg", scrambled);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a damaged PNG header converted", dir + "/noise.png"},
      {"an empty file converted", dir + "/empty.jpg"},
      {"a PNG cut short converted", dir + "/cut.png"},
      {"a PNG cut in half converted", dir + "/half.png"},
      {"a JPEG cut in half converted with a grey lower half", dir + "/half.jpg"},
      {"a JPEG missing its last tenth converted", dir + "/most.jpg"},
      {"a JPEG with corrupt coded data converted", dir + "/scrambled.jpg"},
      {"a WebP cut in half converted", dir + "/half.webp"},
      {"a TIFF cut in half converted", dir + "/half.tif"},
      {"a missing file converted", dir + "/absent.jpg"},
      {"a folder converted", dir},
  };
  const std::vector<unsigned char> earlier = {'o', 'l', 'd'};
  for (const auto& c : cases) {
    for (const char* method : {"cnn", "lanczos"}) {
      write_bytes(dir + "/out.png", earlier);
      const std::vector<std::string> before = sorted_names(dir);
      EXPECT_EQ(run({"-i", c.second, "-m", "scale", "--scale_ratio", "2", "--method", method, "-o", dir + "/out.png"}), 1)
          << c.first << " (" << method << ")";
      EXPECT_NE(err.find(c.second + ": "), std::string::npos) << c.first << ": " << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.first << ": " << err;
      EXPECT_EQ(read_bytes(dir + "/out.png"), earlier) << c.first << ": the earlier result was replaced";
      EXPECT_EQ(sorted_names(dir), before) << c.first << ": a file was left behind";
    }
  }
}

TEST_F(Upscaler, UnwritableOutputIsStatusOneWithNothingWritten) {
  // Fault guarded: a failed write reported as success, or a partial file left behind.
  const std::string in = save("in.png", photo_like(8, 8));
  write_bytes(dir + "/plain", {'x'});
  const std::string out_path = dir + "/plain/out.png";
  EXPECT_EQ(scale(in, "2.0", out_path), 1);
  EXPECT_NE(err.find(out_path + ": "), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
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

TEST_F(Upscaler, ReportsProgressTileByTile) {
  // Faults guarded: no progress for the front end to show; a count that never reaches its total
  // or runs past it; progress held in a buffer until the end.
  const std::string in = save("in.png", photo_like(300, 200));
  struct Case {
    std::vector<std::string> mode;
  };
  for (const Case& c : {Case{{"-m", "scale", "--scale_ratio", "2.0"}}, Case{{"-m", "noise_scale", "--scale_ratio", "1.6"}},
                        Case{{"-m", "scale", "--scale_ratio", "2.0", "--method", "lanczos"}}}) {
    std::vector<std::string> args = {"-i", in, "-o", dir + "/out.png"};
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
    EXPECT_NE(err.find(bin + "/models/" + c.file + ": "), std::string::npos) << c.fault << ": " << err;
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
  for (const Case& c : {Case{"photo_crop.png", 0.3, 0.2, 0.2}, Case{"flat_icon.png", 3.0, 0.6, 1.0}}) {
    const cv::Mat original = cv::imread(std::string(UPSCALER_TESTDATA "/") + c.fixture, cv::IMREAD_COLOR);
    ASSERT_FALSE(original.empty()) << c.fixture;
    cv::Mat half, lanczos;
    cv::resize(original, half, cv::Size(original.cols / 2, original.rows / 2), 0, 0, cv::INTER_AREA);
    cv::resize(half, lanczos, original.size(), 0, 0, cv::INTER_LANCZOS4);
    ASSERT_EQ(run({"-i", save("half.png", half), "-m", "scale", "--scale_ratio", "2.0", "-j", "2", "-o", dir + "/x2.png"}), 0) << err;
    const double x2 = psnr_of_file(dir + "/x2.png", original), base = cv::PSNR(lanczos, original);
    EXPECT_GE(x2, base + c.x2_gain_db) << c.fixture << ": x2 " << x2 << " dB, Lanczos " << base << " dB";

    for (int level : {1, 2}) {
      std::vector<unsigned char> jpeg;
      cv::imencode(".jpg", original, jpeg, {cv::IMWRITE_JPEG_QUALITY, level == 1 ? 75 : 50});
      write_bytes(dir + "/in.jpg", jpeg);
      ASSERT_EQ(run({"-i", dir + "/in.jpg", "-m", "noise", "--noise_level", std::to_string(level), "-o", dir + "/clean.png"}), 0) << err;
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
  // Fault guarded: the front end's cancel (SIGTERM) or a Ctrl-C leaving a large hidden
  // .name.png.part beside the output.
  const std::string in = save("in.png", photo_like(1200, 900));
  for (int sig : {SIGTERM, SIGINT}) {
    const int pid = start_upscaler_exe({"-i", in, "-m", "scale", "--scale_ratio", "2.0", "-j", "1", "-o", dir + "/out.png"});
    ASSERT_GT(pid, 0);
    bool writing = false;
    for (int i = 0; i < 4000 && !writing; ++i) {
      for (const std::string& name : list_dir(dir)) writing = writing || name.rfind(".out.png.", 0) == 0;
      if (!writing) usleep(5000);
    }
    EXPECT_TRUE(writing) << "the conversion ended before it could be stopped";
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_EQ(sorted_names(dir), std::vector<std::string>{"in.png"}) << sig;
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__has_feature)
#define MEASURES_MEMORY 1
#elif defined(__has_feature)
#if !__has_feature(address_sanitizer)
#define MEASURES_MEMORY 1
#endif
#endif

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
    ASSERT_EQ(run_program(UPSCALER_EXE, {"-i", small, "-m", "scale", "--scale_ratio", c.ratio, "--method", c.method, "-o",
                                         dir + "/out.png"}, &out, &err, &small_kb), 0) << err;
    const std::string big = save("big.png", photo_like(c.width, c.height));
    ASSERT_EQ(run_program(UPSCALER_EXE, {"-i", big, "-m", "scale", "--scale_ratio", c.ratio, "--method", c.method, "-o",
                                         dir + "/out.png"}, &out, &err, &big_kb), 0) << err;
    EXPECT_LT((big_kb - small_kb) / 1024.0, 0.6 * c.output_mb) << c.method << ": peak " << big_kb / 1024 << " MB";
  }
}
#endif

}  // namespace
