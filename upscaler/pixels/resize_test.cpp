// Tests of the resizer: output sizes, and the faults a resampling filter is prone to.
#include "upscaler/pixels/resize.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "test_support/upscaler/test_images.h"

namespace {

struct SizeCase {
    const char* fault;
    int width, height;
    double ratio;
    int status, out_width, out_height;
};

const std::vector<SizeCase> size_cases = {
    {"x1.0 changes the size", 100, 50, 1.0, 0, 100, 50},
    {"halves are truncated instead of rounded", 101, 51, 1.5, 0, 152, 77},
    {"x1.6 is truncated instead of rounded", 21, 13, 1.6, 0, 34, 21},
    {"x2.0 is off by one", 640, 480, 2.0, 0, 1280, 960},
    {"a tiny ratio gives an empty image", 3, 2, 0.01, 0, 1, 1},
    {"a shrink rounds wrongly", 1920, 1080, 0.5, 0, 960, 540},
    {"a side past the limit is accepted", 100000, 10, 20.0, -1, 0, 0},
    {"a total past the limit is accepted", 60000, 60000, 1.0, -1, 0, 0},
    {"a zero ratio is accepted", 10, 10, 0.0, -1, 0, 0},
};

TEST(ScaledSize, RoundsEachSide) {
    for (const SizeCase& c : size_cases) {
        int w = 0, h = 0;
        ASSERT_EQ(scaled_size(c.width, c.height, c.ratio, &w, &h), c.status) << c.fault;
        if (c.status != 0) continue;
        EXPECT_EQ(w, c.out_width) << c.fault;
        EXPECT_EQ(h, c.out_height) << c.fault;
    }
}

cv::Mat resized(const cv::Mat& src, int width, int height) {
    cv::Mat out;
    EXPECT_EQ(resize_image(src, width, height, &out), 0);
    return out;
}

TEST(Resize, FlatColourStaysExactly) {
    // Faults guarded: weights that do not sum to one, channels swapped, a bias in rounding.
    const cv::Mat flat(9, 7, CV_8UC3, cv::Scalar(12, 200, 77));
    for (const cv::Size size : {cv::Size(11, 14), cv::Size(14, 18), cv::Size(3, 4), cv::Size(1, 1)}) {
        const cv::Mat out = resized(flat, size.width, size.height);
        cv::Mat diff;
        cv::absdiff(out, cv::Scalar(12, 200, 77), diff);
        EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0) << size;
    }
}

TEST(Resize, StepEdgeDoesNotRing) {
    // Fault guarded: Lanczos overshoot, seen as light and dark halos beside line art.
    cv::Mat step(8, 16, CV_8UC1, cv::Scalar(50));
    step.colRange(8, 16).setTo(200);
    const cv::Mat out = resized(step, 32, 16);
    double lo, hi;
    cv::minMaxLoc(out, &lo, &hi);
    EXPECT_EQ(lo, 50);
    EXPECT_EQ(hi, 200);
    for (int x = 1; x < out.cols; ++x) EXPECT_LE(out.at<uchar>(4, x - 1), out.at<uchar>(4, x)) << x;
}

TEST(Resize, ContentStaysCentred) {
    // Fault guarded: a half-pixel shift in the sample positions, which moves the picture.
    cv::Mat dot(9, 9, CV_8UC1, cv::Scalar(0));
    dot.at<uchar>(4, 4) = 255;
    for (const int size : {18, 14, 27}) {
        const cv::Moments m = cv::moments(resized(dot, size, size));
        EXPECT_NEAR(m.m10 / m.m00, (size - 1) / 2.0, 0.05) << size;
        EXPECT_NEAR(m.m01 / m.m00, (size - 1) / 2.0, 0.05) << size;
    }
}

TEST(Resize, ShrinkingAveragesFineDetail) {
    // Fault guarded: a filter not widened when shrinking, which aliases one-pixel stripes into bands.
    cv::Mat stripes(16, 64, CV_8UC1);
    for (int x = 0; x < stripes.cols; ++x) stripes.col(x).setTo(x % 2 ? 255 : 0);
    const cv::Mat out = resized(stripes, 20, 5);
    double lo, hi;
    cv::minMaxLoc(out.colRange(2, 18), &lo, &hi);
    EXPECT_GE(lo, 110);
    EXPECT_LE(hi, 145);
}

TEST(Resize, TransparentColourDoesNotBleed) {
    // Fault guarded: filtering colours without premultiplying, so the red of invisible pixels
    // tints the edge of the white opaque area.
    cv::Mat m(6, 12, CV_8UC4, cv::Scalar(0, 0, 255, 0));
    m.colRange(0, 6).setTo(cv::Scalar(255, 255, 255, 255));
    const cv::Mat out = resized(m, 30, 15);
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            const cv::Vec4b p = out.at<cv::Vec4b>(y, x);
            if (p[3] == 0) continue;
            EXPECT_GE(p[1], 254) << x << "," << y << " alpha " << int(p[3]);
            EXPECT_GE(p[2], 254) << x << "," << y;
        }
    EXPECT_EQ(out.at<cv::Vec4b>(7, 0)[3], 255);
    EXPECT_EQ(out.at<cv::Vec4b>(7, 29)[3], 0);
}

TEST(Resize, SixteenBitKeepsItsRange) {
    // Fault guarded: 16-bit samples squeezed into 8 bits or clipped somewhere below 65535.
    cv::Mat ramp(4, 64, CV_16UC1);
    for (int x = 0; x < ramp.cols; ++x) ramp.col(x).setTo(x * 1040 + 7);
    const cv::Mat out = resized(ramp, 96, 6);
    ASSERT_EQ(out.type(), CV_16UC1);
    double lo, hi;
    cv::minMaxLoc(out, &lo, &hi);
    EXPECT_EQ(lo, 7);
    EXPECT_EQ(hi, 63 * 1040 + 7);
    EXPECT_NE(out.at<uint16_t>(3, 47) % 257, 0);
}

TEST(Resize, SameSizeIsTheImageItself) {
    // Fault guarded: x1.0 softening or shifting the image.
    const cv::Mat photo = photo_like(33, 20);
    EXPECT_EQ(mean_squared_error(resized(photo, 33, 20), photo), 0.0);
}

TEST(Resize, RoundTripBeatsBicubic) {
    // Fault guarded: a filter that blurs or misaligns; shrinking by half and enlarging back must
    // come closer to the original than the library's bicubic does.
    const cv::Mat photo = photo_like(96, 64);
    cv::Mat half, bicubic;
    cv::resize(photo, half, cv::Size(48, 32), 0, 0, cv::INTER_AREA);
    cv::resize(half, bicubic, photo.size(), 0, 0, cv::INTER_CUBIC);
    EXPECT_LT(mean_squared_error(resized(half, 96, 64), photo), mean_squared_error(bicubic, photo));
}

TEST(Resize, RefusesWhatItCannotFilter) {
    cv::Mat out;
    EXPECT_EQ(resize_image(cv::Mat(4, 4, CV_32FC1, cv::Scalar(0.5)), 8, 8, &out), -1);
    EXPECT_EQ(resize_image(cv::Mat(), 8, 8, &out), -1);
    EXPECT_EQ(resize_image(cv::Mat(4, 4, CV_8UC1), 0, 8, &out), -1);
}

}  // namespace
