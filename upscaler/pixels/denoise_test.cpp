// Tests of noise removal: JPEG artefacts cleaned by level, bit depth and alpha kept.
#include "upscaler/pixels/denoise.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "test_support/upscaler/test_images.h"

namespace {

cv::Mat jpeg_round_trip(const cv::Mat& m, int quality) {
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", m, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    return cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
}

cv::Mat denoised(const cv::Mat& m, int level) {
    cv::Mat out = m.clone();
    EXPECT_EQ(denoise_image(&out, level), 0);
    return out;
}

// Gradients and outlined shapes: quality 50 leaves blocking and ringing around the shapes.
cv::Mat clean_fixture() { return illustration_like(96, 72); }

TEST(Denoise, CleansQuality50JpegByLevel) {
    // Faults guarded: a level that does nothing, or level 2 no stronger than level 1.
    const cv::Mat clean = clean_fixture();
    const cv::Mat noisy = jpeg_round_trip(clean, 50);
    const double before = mean_squared_error(noisy, clean);
    const cv::Mat light = denoised(noisy, 1), strong = denoised(noisy, 2);
    EXPECT_LT(mean_squared_error(light, clean), before);
    EXPECT_LT(mean_squared_error(strong, clean), before);
    EXPECT_GT(mean_squared_error(strong, noisy), mean_squared_error(light, noisy));
}

TEST(Denoise, SixteenBitStaysSixteenBitAndGetsCleaner) {
    // Faults guarded: 16-bit input cut to 8 bits, or a strength not scaled to the 16-bit range
    // (too weak to change anything).
    cv::Mat clean;
    clean_fixture().convertTo(clean, CV_16UC3, 257.0);
    cv::Mat noise(clean.size(), CV_16SC3), noisy;
    cv::RNG rng(5);
    rng.fill(noise, cv::RNG::NORMAL, 0, 6 * 257);
    cv::Mat wide;
    clean.convertTo(wide, CV_32SC3);
    cv::add(wide, noise, wide, cv::noArray(), CV_32SC3);
    wide.convertTo(noisy, CV_16UC3);
    const cv::Mat out = denoised(noisy, 2);
    ASSERT_EQ(out.type(), CV_16UC3);
    EXPECT_LT(mean_squared_error(out, clean), 0.6 * mean_squared_error(noisy, clean));
}

TEST(Denoise, AlphaIsKeptExactly) {
    // Fault guarded: alpha filtered with the colours, softening cut-out edges.
    const cv::Mat colour = jpeg_round_trip(clean_fixture(), 50);
    cv::Mat alpha(colour.size(), CV_8UC1, cv::Scalar(0));
    alpha(cv::Rect(10, 10, 30, 40)).setTo(255);
    alpha(cv::Rect(40, 5, 3, 50)).setTo(128);
    cv::Mat rgba;
    cv::merge(std::vector<cv::Mat>{colour, alpha}, rgba);
    cv::Mat out = denoised(rgba, 2);
    ASSERT_EQ(out.type(), CV_8UC4);
    cv::Mat out_alpha;
    cv::extractChannel(out, out_alpha, 3);
    EXPECT_EQ(cv::countNonZero(out_alpha != alpha), 0);
    EXPECT_GT(mean_squared_error(out, rgba), 0.0);
}

TEST(Denoise, RefusesWhatItCannotClean) {
    cv::Mat m(8, 8, CV_8UC3, cv::Scalar(1, 2, 3));
    EXPECT_EQ(denoise_image(&m, 3), -1);
    EXPECT_EQ(denoise_image(&m, 0), -1);
    cv::Mat f(8, 8, CV_32FC3);
    EXPECT_EQ(denoise_image(&f, 1), -1);
}

}  // namespace
