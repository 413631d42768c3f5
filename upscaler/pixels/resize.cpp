// Resizes images with a Lanczos-3 filter that neither rings around edges nor bleeds hidden colours.
//
// Separable: a horizontal pass over source rows into float rows of the output width, then a
// vertical pass over those rows. Each pass clamps its result to the range of the source samples
// under the filter's main lobe (the two nearest samples when enlarging), which removes the
// overshoot that shows as halos around line art while keeping Lanczos sharpness elsewhere.
// Colours are filtered premultiplied by alpha, so fully transparent pixels add no colour.
// Output rows are made in bands on request, from source rows the caller holds (a whole picture or
// a band of another stage's output); within a band, in chunks holding only the float rows they
// need, so memory stays near the size of the source plus one band even for very large images.
#include "upscaler/pixels/resize.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace {

const double pi = 3.14159265358979323846;
const int chunk_rows = 64;

double lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-12) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// For every output sample along one axis: the source samples it reads and their weights, and
// the source range (main lobe) that bounds its value.
struct AxisTaps {
    int taps = 0;
    std::vector<int> index;     // output * taps, clamped into the source
    std::vector<float> weight;  // output * taps, summing to 1
    std::vector<int> lobe_first, lobe_last;
};

AxisTaps make_axis_taps(int in, int out) {
    AxisTaps a;
    const double step = double(in) / out;        // source samples per output sample
    const double stretch = std::max(1.0, step);  // widen the filter when shrinking, against aliasing
    const double support = 3.0 * stretch;
    a.taps = int(std::ceil(2.0 * support)) + 1;
    a.index.resize(size_t(out) * a.taps);
    a.weight.resize(size_t(out) * a.taps);
    a.lobe_first.resize(out);
    a.lobe_last.resize(out);
    std::vector<double> w(a.taps);
    for (int o = 0; o < out; ++o) {
        const double center = (o + 0.5) * step - 0.5;
        const int first = int(std::floor(center - support)) + 1;
        double sum = 0.0;
        for (int k = 0; k < a.taps; ++k) {
            w[k] = lanczos3((first + k - center) / stretch);
            sum += w[k];
        }
        for (int k = 0; k < a.taps; ++k) {
            a.index[size_t(o) * a.taps + k] = std::clamp(first + k, 0, in - 1);
            a.weight[size_t(o) * a.taps + k] = float(w[k] / sum);
        }
        a.lobe_first[o] = std::clamp(int(std::floor(center - stretch)) + 1, 0, in - 1);
        a.lobe_last[o] = std::clamp(int(std::ceil(center + stretch)) - 1, 0, in - 1);
    }
    return a;
}

}  // namespace

struct ResizePlan {
    int in_width, in_height, out_width, out_height;
    AxisTaps h, v;
};

namespace {

template <typename T, int C>
struct Resizer {
    const cv::Mat* src;  // source rows from src_first on, whole width
    int src_first;
    cv::Mat* dst;  // output rows from dst_first on, whole output width
    int dst_first;
    const AxisTaps& h;
    const AxisTaps& v;
    float max_value;
    std::atomic<bool> failed{false};

    static constexpr bool has_alpha = C == 2 || C == 4;
    int out_row_floats() const { return dst->cols * C; }

    // One source row as floats, colours premultiplied by alpha.
    void load_row(int y, float* out) const {
        const T* s = src->ptr<T>(y - src_first);
        const int n = src->cols;
        for (int x = 0; x < n; ++x) {
            if (has_alpha) {
                const float a = float(s[x * C + C - 1]) / max_value;
                for (int c = 0; c < C - 1; ++c) out[x * C + c] = float(s[x * C + c]) * a;
                out[x * C + C - 1] = float(s[x * C + C - 1]);
            } else {
                for (int c = 0; c < C; ++c) out[x * C + c] = float(s[x * C + c]);
            }
        }
    }

    void horizontal(const float* in, float* out) const {
        const int n = dst->cols;
        const int taps = h.taps;
        for (int o = 0; o < n; ++o) {
            const int* idx = &h.index[size_t(o) * taps];
            const float* w = &h.weight[size_t(o) * taps];
            float acc[C] = {};
            for (int k = 0; k < taps; ++k)
                for (int c = 0; c < C; ++c) acc[c] += w[k] * in[idx[k] * C + c];
            for (int c = 0; c < C; ++c) {
                float lo = in[h.lobe_first[o] * C + c], hi = lo;
                for (int i = h.lobe_first[o] + 1; i <= h.lobe_last[o]; ++i) {
                    lo = std::min(lo, in[i * C + c]);
                    hi = std::max(hi, in[i * C + c]);
                }
                out[o * C + c] = std::clamp(acc[c], lo, hi);
            }
        }
    }

    // rows holds horizontal results for source rows first_row onwards.
    void vertical(int y, const float* rows, int first_row, float* acc, float* lo, float* hi) const {
        const int n = out_row_floats();
        const size_t stride = size_t(n);
        const int taps = v.taps;
        std::fill(acc, acc + n, 0.0f);
        for (int k = 0; k < taps; ++k) {
            const float w = v.weight[size_t(y) * taps + k];
            const float* r = rows + (v.index[size_t(y) * taps + k] - first_row) * stride;
            for (int i = 0; i < n; ++i) acc[i] += w * r[i];
        }
        const float* r0 = rows + (v.lobe_first[y] - first_row) * stride;
        std::copy(r0, r0 + n, lo);
        std::copy(r0, r0 + n, hi);
        for (int s = v.lobe_first[y] + 1; s <= v.lobe_last[y]; ++s) {
            const float* r = rows + (s - first_row) * stride;
            for (int i = 0; i < n; ++i) {
                lo[i] = std::min(lo[i], r[i]);
                hi[i] = std::max(hi[i], r[i]);
            }
        }
        for (int i = 0; i < n; ++i) acc[i] = std::clamp(acc[i], lo[i], hi[i]);
    }

    void store_row(int y, const float* acc) const {
        T* d = dst->ptr<T>(y - dst_first);
        const int n = dst->cols;
        for (int x = 0; x < n; ++x) {
            const float* p = acc + x * C;
            if (has_alpha) {
                const float a = p[C - 1];
                const float unmultiply = a > 0.0f ? max_value / a : 0.0f;
                for (int c = 0; c < C - 1; ++c) d[x * C + c] = cv::saturate_cast<T>(p[c] * unmultiply);
                d[x * C + C - 1] = cv::saturate_cast<T>(a);
            } else {
                for (int c = 0; c < C; ++c) d[x * C + c] = cv::saturate_cast<T>(p[c]);
            }
        }
    }

    // Source rows the output rows [y0, y1) read.
    void source_span(int y0, int y1, int* first, int* last) const {
        *first = 1 << 30;
        *last = -1;
        for (size_t i = size_t(y0) * v.taps; i < size_t(y1) * v.taps; ++i) {
            *first = std::min(*first, v.index[i]);
            *last = std::max(*last, v.index[i]);
        }
        for (int y = y0; y < y1; ++y) {
            *first = std::min(*first, v.lobe_first[y]);
            *last = std::max(*last, v.lobe_last[y]);
        }
    }

    // Output rows [y0, y1) in chunks; rows shared by neighbouring chunks are kept, not redone.
    void run_range(int y0, int y1) const {
        const size_t n = size_t(out_row_floats());
        std::vector<float> line(size_t(src->cols) * C), acc(n), lo(n), hi(n), rows;
        int have_first = 0, have_count = 0;
        for (int c0 = y0; c0 < y1; c0 += chunk_rows) {
            const int c1 = std::min(y1, c0 + chunk_rows);
            int first, last;
            source_span(c0, c1, &first, &last);
            const int need = last - first + 1;
            if (rows.size() < size_t(need) * n) rows.resize(size_t(need) * n);
            int kept = 0;
            if (have_count > 0 && first >= have_first && first < have_first + have_count) {
                kept = std::min(need, have_first + have_count - first);
                std::memmove(rows.data(), rows.data() + size_t(first - have_first) * n,
                             size_t(kept) * n * sizeof(float));
            }
            for (int s = first + kept; s <= last; ++s) {
                load_row(s, line.data());
                horizontal(line.data(), rows.data() + size_t(s - first) * n);
            }
            have_first = first;
            have_count = need;
            for (int y = c0; y < c1; ++y) {
                vertical(y, rows.data(), first, acc.data(), lo.data(), hi.data());
                store_row(y, acc.data());
            }
        }
    }

    int run() {
        const int stripes = std::max(1, std::min(dst->rows / chunk_rows, 4 * std::max(1, cv::getNumThreads())));
        cv::parallel_for_(
            cv::Range(dst_first, dst_first + dst->rows),
            [this](const cv::Range& r) {
                try {
                    run_range(r.start, r.end);
                } catch (...) {
                    failed = true;
                }
            },
            stripes);
        return failed ? -1 : 0;
    }
};

template <typename T, int C>
int resize_typed(const ResizePlan& plan, const cv::Mat& src, int src_first, int y0, cv::Mat* dst) {
    Resizer<T, C> r{&src, src_first, dst, y0, plan.h, plan.v, float(cv::saturate_cast<T>(1e9))};
    return r.run();
}

template <typename T>
int resize_depth(const ResizePlan& plan, const cv::Mat& src, int src_first, int y0, cv::Mat* dst) {
    switch (src.channels()) {
        case 1: return resize_typed<T, 1>(plan, src, src_first, y0, dst);
        case 2: return resize_typed<T, 2>(plan, src, src_first, y0, dst);
        case 3: return resize_typed<T, 3>(plan, src, src_first, y0, dst);
        case 4: return resize_typed<T, 4>(plan, src, src_first, y0, dst);
        default: return -1;
    }
}

}  // namespace

int scaled_size(int width, int height, double ratio, int* out_width, int* out_height) {
    if (width <= 0 || height <= 0 || !(ratio > 0.0) || !std::isfinite(ratio)) return -1;
    const double w = std::max(1.0, std::round(width * ratio));
    const double h = std::max(1.0, std::round(height * ratio));
    if (w > double(max_side) || h > double(max_side) || w * h > double(max_pixels)) return -1;
    *out_width = int(w);
    *out_height = int(h);
    return 0;
}

std::shared_ptr<const ResizePlan> make_resize_plan(int in_width, int in_height, int out_width, int out_height) {
    if (in_width <= 0 || in_height <= 0 || out_width <= 0 || out_height <= 0) return nullptr;
    try {
        auto plan = std::make_shared<ResizePlan>();
        plan->in_width = in_width;
        plan->in_height = in_height;
        plan->out_width = out_width;
        plan->out_height = out_height;
        plan->h = make_axis_taps(in_width, out_width);
        plan->v = make_axis_taps(in_height, out_height);
        return plan;
    } catch (...) {
        return nullptr;
    }
}

void resize_source_rows(const ResizePlan& plan, int y0, int y1, int* first, int* end) {
    const AxisTaps& v = plan.v;
    int lo = plan.in_height, hi = -1;
    for (size_t i = size_t(y0) * v.taps; i < size_t(y1) * v.taps; ++i) {
        lo = std::min(lo, v.index[i]);
        hi = std::max(hi, v.index[i]);
    }
    for (int y = y0; y < y1; ++y) {
        lo = std::min(lo, v.lobe_first[y]);
        hi = std::max(hi, v.lobe_last[y]);
    }
    *first = lo;
    *end = hi + 1;
}

int resize_rows(const ResizePlan& plan, const cv::Mat& src, int src_first, int y0, int y1, cv::Mat* band) {
    const int depth = src.depth();
    if (src.empty() || src.cols != plan.in_width || y0 < 0 || y1 > plan.out_height || y0 >= y1) return -1;
    int first, end;
    resize_source_rows(plan, y0, y1, &first, &end);
    if (first < src_first || end > src_first + src.rows) return -1;
    try {
        band->create(y1 - y0, plan.out_width, src.type());
        switch (depth) {
            case CV_8U: return resize_depth<uint8_t>(plan, src, src_first, y0, band);
            case CV_16U: return resize_depth<uint16_t>(plan, src, src_first, y0, band);
            case CV_32F: return resize_depth<float>(plan, src, src_first, y0, band);
            default: return -1;
        }
    } catch (...) {
        return -1;
    }
}

int resize_image(const cv::Mat& src, int width, int height, cv::Mat* dst) {
    if (src.empty() || width <= 0 || height <= 0) return -1;
    if (src.depth() != CV_8U && src.depth() != CV_16U) return -1;
    if (width == src.cols && height == src.rows) {
        *dst = src;
        return 0;
    }
    const auto plan = make_resize_plan(src.cols, src.rows, width, height);
    if (!plan) return -1;
    cv::Mat out;
    if (resize_rows(*plan, src, 0, 0, height, &out) != 0) return -1;
    *dst = out;
    return 0;
}
