// Tests of filling the colour under full transparency.
#include "upscaler/pixels/hidden_colour.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

TEST(HiddenColour, TakesTheNearestVisibleColour) {
    struct Case {
        const char* fault;
        int depth;
    };
    for (const Case& c : {Case{"8-bit pictures left with black under the transparency", CV_8U},
                          Case{"16-bit pictures filled from the wrong pixels", CV_16U}}) {
        const double unit = c.depth == CV_8U ? 1.0 : 257.0;
        cv::Mat colour(20, 30, CV_MAKETYPE(c.depth, 3), cv::Scalar::all(0));
        cv::Mat alpha(20, 30, c.depth, cv::Scalar(0));
        colour.colRange(0, 5).setTo(cv::Scalar(0, 0, 200 * unit));    // red on the left
        colour.colRange(25, 30).setTo(cv::Scalar(200 * unit, 0, 0));  // blue on the right
        alpha.colRange(0, 5).setTo(cv::Scalar(255 * unit));
        alpha.colRange(25, 30).setTo(cv::Scalar(1 * unit));  // barely visible still counts
        ASSERT_EQ(fill_hidden_colour(&colour, alpha), 0) << c.fault;
        cv::Mat c8;
        colour.convertTo(c8, CV_8UC3, 1.0 / unit);
        EXPECT_EQ(c8.at<cv::Vec3b>(10, 8), cv::Vec3b(0, 0, 200)) << c.fault;
        EXPECT_EQ(c8.at<cv::Vec3b>(10, 22), cv::Vec3b(200, 0, 0)) << c.fault;
        EXPECT_EQ(c8.at<cv::Vec3b>(0, 2), cv::Vec3b(0, 0, 200)) << c.fault << ": a visible pixel changed";
    }
}

TEST(HiddenColour, AllOrNothingHiddenIsLeftAlone) {
    // Fault guarded: a picture with nothing visible (or nothing hidden) changed or refused.
    for (int a : {0, 255}) {
        cv::Mat colour(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
        const cv::Mat alpha(4, 4, CV_8U, cv::Scalar(a));
        ASSERT_EQ(fill_hidden_colour(&colour, alpha), 0);
        EXPECT_EQ(cv::norm(colour, cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)), cv::NORM_INF), 0.0) << a;
    }
}

}  // namespace
