// Tests of the built mirelo-converter program as the front end runs it: statuses, sizes, formats, files.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "upscaler/exif_bytes.h"
#include "upscaler/test_images.h"

namespace {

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
  // Faults guarded: alpha dropped; 16-bit PNG written as 8-bit.
  cv::Mat rgba(10, 10, CV_8UC4, cv::Scalar(0, 0, 0, 0));
  rgba(cv::Rect(0, 0, 5, 10)).setTo(cv::Scalar(10, 200, 30, 255));
  ASSERT_EQ(scale(save("alpha.png", rgba), "2.0", dir + "/alpha_out.png"), 0) << err;
  const cv::Mat a = cv::imread(dir + "/alpha_out.png", cv::IMREAD_UNCHANGED);
  ASSERT_EQ(a.type(), CV_8UC4);
  EXPECT_EQ(a.at<cv::Vec4b>(10, 0), cv::Vec4b(10, 200, 30, 255));
  EXPECT_EQ(a.at<cv::Vec4b>(10, 19)[3], 0);

  cv::Mat deep;
  photo_like(12, 8).convertTo(deep, CV_16UC3, 257.0, 3.0);
  ASSERT_EQ(scale(save("deep.png", deep), "1.5", dir + "/deep_out.png"), 0) << err;
  const cv::Mat d = cv::imread(dir + "/deep_out.png", cv::IMREAD_UNCHANGED);
  ASSERT_EQ(d.type(), CV_16UC3);
  EXPECT_EQ(d.at<cv::Vec3w>(0, 0), deep.at<cv::Vec3w>(0, 0));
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

TEST_F(Upscaler, UnreadableInputIsStatusOneWithNothingWritten) {
  write_bytes(dir + "/noise.png", {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9});
  write_bytes(dir + "/empty.jpg", {});
  std::vector<unsigned char> cut;
  cv::imencode(".png", photo_like(40, 40), cut);
  cut.resize(60);
  write_bytes(dir + "/cut.png", cut);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a damaged PNG header converted", dir + "/noise.png"},
      {"an empty file converted", dir + "/empty.jpg"},
      {"a PNG cut short converted", dir + "/cut.png"},
      {"a missing file converted", dir + "/absent.jpg"},
      {"a folder converted", dir},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scale(c.second, "2.0", dir + "/out.png"), 1) << c.first;
    EXPECT_NE(err.find(c.second + ": "), std::string::npos) << c.first << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.first << ": " << err;
    EXPECT_FALSE(file_exists(dir + "/out.png")) << c.first;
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

}  // namespace
