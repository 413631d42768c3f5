// Removes noise and JPEG artefacts from an image while keeping its edges, alpha and bit depth.
//
// Non-local means: each pixel becomes an average of pixels whose surroundings look alike, so flat
// areas lose blocking and mosquito noise while edges, which have few look-alikes across them,
// stay sharp. 8-bit colour goes through the library's Lab variant (luminance and colour filtered
// with their own strengths); 16-bit images use the plain variant with an L1 distance, the only
// one the library offers for 16 bits, per channel strengths scaled to the wider range.
#include "upscaler/pixels/denoise.h"

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>

namespace {

// Tuned on quality-50 JPEGs of illustrations (flat colour, gradients, outlines): level 1 halves
// the squared error, level 2 takes off a little more and smooths harder. Chroma is filtered
// harder at level 1 because JPEG keeps colour at half resolution. The L1 distance needs larger
// strengths than the squared one for the same effect.
struct Strength {
    float luma;
    float chroma;
    float l1_16bit;  // per channel, in 16-bit units
};

const Strength strengths[2] = {
    {6.0f, 9.0f, 20.0f * 257.0f},
    {10.0f, 10.0f, 28.0f * 257.0f},
};
const int template_size = 5;
const int search_size = 15;  // most of the gain of 21 at half its time

void denoise_colour_8bit(const cv::Mat& in, cv::Mat& out, const Strength& s) {
    if (in.channels() == 1)
        cv::fastNlMeansDenoising(in, out, s.luma, template_size, search_size);
    else
        cv::fastNlMeansDenoisingColored(in, out, s.luma, s.chroma, template_size, search_size);
}

void denoise_colour_16bit(const cv::Mat& in, cv::Mat& out, const Strength& s) {
    std::vector<float> h(in.channels(), s.l1_16bit);
    cv::fastNlMeansDenoising(in, out, h, template_size, search_size, cv::NORM_L1);
}

}  // namespace

int denoise_image(cv::Mat* image, int level) {
    if (level != 1 && level != 2) return -1;
    cv::Mat& m = *image;
    const int channels = m.channels();
    if (m.empty() || channels < 1 || channels > 4 || (m.depth() != CV_8U && m.depth() != CV_16U)) return -1;
    const Strength& s = strengths[level - 1];
    try {
        const bool has_alpha = channels == 2 || channels == 4;
        cv::Mat colour, alpha;
        if (has_alpha) {
            std::vector<cv::Mat> planes;
            cv::split(m, planes);
            alpha = planes.back();
            planes.pop_back();
            cv::merge(planes, colour);
        } else {
            colour = m;
        }
        cv::Mat clean;
        if (m.depth() == CV_8U)
            denoise_colour_8bit(colour, clean, s);
        else
            denoise_colour_16bit(colour, clean, s);
        if (has_alpha) {
            std::vector<cv::Mat> planes;
            cv::split(clean, planes);
            planes.push_back(alpha);
            cv::merge(planes, clean);
        }
        m = clean;
    } catch (...) {
        return -1;
    }
    return 0;
}
