// Tests of the PNG writer: the file appears whole or not at all, and failures leave nothing behind.
#include "upscaler/png_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>

#include "upscaler/test_images.h"

namespace {

class PngWrite : public ::testing::Test {
 protected:
  void SetUp() override { dir = make_scratch_dir(); }
  void TearDown() override { remove_tree(dir); }
  std::string dir;
};

TEST_F(PngWrite, ReplacesAnExistingFileWithNoTempLeft) {
  // Faults guarded: an existing output kept, or the temporary file left beside it.
  const std::string path = dir + "/out.png";
  write_bytes(path, {'o', 'l', 'd'});
  const cv::Mat m(5, 7, CV_16UC3, cv::Scalar(1000, 40000, 65535));
  std::string reason;
  ASSERT_EQ(write_png_atomic(path, m, &reason), 0) << reason;
  const cv::Mat back = cv::imread(path, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(back.type(), CV_16UC3);
  EXPECT_EQ(cv::norm(back, m, cv::NORM_INF), 0.0);
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"out.png"});
}

TEST_F(PngWrite, NewFileGetsUsualPermissions) {
  // Fault guarded: the private mode of the temporary file carried over to the result.
  const mode_t old = umask(022);
  std::string reason;
  ASSERT_EQ(write_png_atomic(dir + "/out.png", cv::Mat(2, 2, CV_8UC1, cv::Scalar(9)), &reason), 0);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat((dir + "/out.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

struct FailCase {
  const char* fault;
  std::string target;  // below the scratch folder
};

TEST_F(PngWrite, FailuresNameTheReasonAndLeaveNothing) {
  write_bytes(dir + "/plain", {'x'});
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
  const std::vector<FailCase> cases = {
      {"a path through a regular file reported as success", "/plain/out.png"},
      {"a missing folder reported as success", "/absent/out.png"},
      {"a folder as the target replaced or left with a temp file", "/folder"},
  };
  for (const FailCase& c : cases) {
    std::string reason;
    EXPECT_EQ(write_png_atomic(dir + c.target, cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), &reason), -1) << c.fault;
    EXPECT_FALSE(reason.empty()) << c.fault;
    std::vector<std::string> names = list_dir(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "plain"})) << c.fault;
    EXPECT_TRUE(list_dir(dir + "/folder").empty()) << c.fault;
  }
}

}  // namespace
