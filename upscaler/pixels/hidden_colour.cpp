// Gives fully transparent pixels the colour of the nearest visible one.
//
// The library's distance transform labels every pixel with its nearest zero pixel, the labels
// counting zero pixels in raster order; the visible pixels are the zeros here, so the label
// indexes their colours listed in that same order.
#include "upscaler/pixels/hidden_colour.h"

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

template <typename T>
void fill_typed(cv::Mat* colour, const cv::Mat& alpha, const cv::Mat& labels) {
    using Pixel = cv::Vec<T, 3>;
    std::vector<Pixel> visible;
    for (int y = 0; y < alpha.rows; ++y) {
        const T* a = alpha.ptr<T>(y);
        const Pixel* c = colour->ptr<Pixel>(y);
        for (int x = 0; x < alpha.cols; ++x)
            if (a[x] != 0) visible.push_back(c[x]);
    }
    for (int y = 0; y < alpha.rows; ++y) {
        const T* a = alpha.ptr<T>(y);
        const int* l = labels.ptr<int>(y);
        Pixel* c = colour->ptr<Pixel>(y);
        for (int x = 0; x < alpha.cols; ++x)
            if (a[x] == 0 && l[x] >= 1 && size_t(l[x]) <= visible.size()) c[x] = visible[size_t(l[x]) - 1];
    }
}

}  // namespace

int fill_hidden_colour(cv::Mat* colour, const cv::Mat& alpha) {
    try {
        const cv::Mat hidden = alpha == 0;
        const int hidden_count = cv::countNonZero(hidden);
        if (hidden_count == 0 || hidden_count == int(hidden.total())) return 0;
        cv::Mat distance, labels;
        cv::distanceTransform(hidden, distance, labels, cv::DIST_L2, cv::DIST_MASK_5, cv::DIST_LABEL_PIXEL);
        distance.release();
        if (colour->depth() == CV_8U)
            fill_typed<uint8_t>(colour, alpha, labels);
        else
            fill_typed<uint16_t>(colour, alpha, labels);
        return 0;
    } catch (...) {
        return -1;
    }
}
