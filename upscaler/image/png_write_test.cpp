// Tests of the PNG writer: the file appears whole or not at all, and failures leave nothing behind.
#include "upscaler/image/png_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include "common/temp_name.h"
#include "test_support/upscaler/test_images.h"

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
        EXPECT_EQ(write_png_atomic(dir + c.target, cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), &reason), -1)
            << c.fault;
        EXPECT_FALSE(reason.empty()) << c.fault;
        std::vector<std::string> names = list_dir(dir);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"folder", "plain"})) << c.fault;
        EXPECT_TRUE(list_dir(dir + "/folder").empty()) << c.fault;
    }
}

struct LeftoverCase {
    const char* fault;
    const char* leftover;  // what a killed run left under the temporary file's name
};

TEST_F(PngWrite, TemporaryFileLeftByAKilledRunIsReplaced) {
    // The temporary file's name follows from the output's path and the process id, so that the front
    // end can remove it after a SIGKILL; a run that finds it there (an earlier process of the same id) writes over it.
    const std::string path = dir + "/out.png", temp = upscaler_temp_path(path, uint64_t(getpid()));
    ASSERT_EQ(temp, dir + "/.out.png." + std::to_string(getpid()) + ".part");
    const std::vector<LeftoverCase> cases = {
        {"a stale temporary file making every later run fail, or left beside the output", "file"},
        {"a link planted under the name followed, writing over the file it points to", "link"},
    };
    for (const LeftoverCase& c : cases) {
        write_bytes(dir + "/victim", {'k', 'e', 'e', 'p'});
        if (std::string(c.leftover) == "file")
            write_bytes(temp, std::vector<unsigned char>(5000, 7));
        else
            ASSERT_EQ(symlink((dir + "/victim").c_str(), temp.c_str()), 0);
        std::string reason;
        ASSERT_EQ(write_png_atomic(path, cv::Mat(3, 4, CV_8UC3, cv::Scalar(1, 2, 3)), &reason), 0)
            << c.fault << ": " << reason;
        EXPECT_EQ(cv::imread(path).size(), cv::Size(4, 3)) << c.fault;
        EXPECT_EQ(read_bytes(dir + "/victim"), (std::vector<unsigned char>{'k', 'e', 'e', 'p'})) << c.fault;
        std::vector<std::string> names = list_dir(dir);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"out.png", "victim"})) << c.fault;
    }
    // Fault guarded: a folder under the name deleted with its contents, or the failure unreported.
    ASSERT_EQ(mkdir(temp.c_str(), 0755), 0);
    write_bytes(temp + "/inside", {'x'});
    std::string reason;
    EXPECT_EQ(write_png_atomic(dir + "/out.png", cv::Mat(2, 2, CV_8UC3, cv::Scalar(0)), &reason), -1);
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(file_exists(temp + "/inside"));
}

}  // namespace
