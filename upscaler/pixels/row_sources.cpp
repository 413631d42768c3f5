// Stages of a conversion that hand out the rows of their picture a band at a time.
#include "upscaler/pixels/row_sources.h"

#include <algorithm>
#include <cstdio>

#include "upscaler/net/net_tiles.h"
#include "upscaler/pixels/resize.h"

namespace {

// A network's output rows, made one band of tiles (fitted to the picture) at a time and kept until
// no longer asked for.
struct NetRowBuffer {
    NetModel model;
    cv::Mat src;
    TileLayout layout;
    // Borrowed, not owned: it must outlive every copy of the source that ticks it.
    Progress* progress;
    cv::Mat rows;  // float rows [first, first + rows.rows) of the network's output
    int first = 0;

    int get(int y0, int y1, cv::Mat* out) {
        const int s = model.scale;
        const int band = band_rows(layout, src.cols);
        if (y0 < first || y1 > src.rows * s) return -1;
        while (first + rows.rows < y1) {
            // The buffer always ends on a multiple of s, even when first does not, so the division
            // is exact. With s = 2 and band = 100, [0, 64) makes rows 0 to 199; [190, 254) then
            // keeps 190 to 199 and adds 200 to 399.
            const int in0 = (first + rows.rows) / s;
            const int in1 = std::min(in0 + band, src.rows);
            cv::Mat made;
            if (net_rows(model, src, layout, in0, in1, &made, [this] { progress->tick(); }) != 0) return -1;
            if (rows.rows > 0 && y0 < first + rows.rows) {
                cv::Mat joined;
                cv::vconcat(rows.rowRange(y0 - first, rows.rows), made, joined);
                rows = joined;
                first = y0;
            } else {
                rows = made;
                first = in0 * s;
            }
        }
        *out = rows.rowRange(y0 - first, y1 - first);
        return 0;
    }
};

}  // namespace

void Progress::tick() {
    ++done;
    std::printf("progress %lld %lld\n", done, total);
    std::fflush(stdout);
}

RowSource rows_of(const cv::Mat& picture) {
    // Capturing the Mat by value shares its pixels and keeps them alive after the caller's own
    // goes away.
    return [picture](int y0, int y1, cv::Mat* out) {
        *out = picture.rowRange(y0, y1);
        return 0;
    };
}

RowSource resized(RowSource in, int in_width, int in_height, int width, int height) {
    if (width == in_width && height == in_height) return in;
    const auto plan = make_resize_plan(in_width, in_height, width, height);
    // A failed plan shows up as a source that refuses every request.
    if (!plan) return [](int, int, cv::Mat*) { return -1; };
    return [plan, in](int y0, int y1, cv::Mat* out) {
        int first, end;
        // Neighbouring bands overlap in the input: doubling 100 rows, output [0, 64) reads [0, 36)
        // and the next band starts again at 29.
        resize_source_rows(*plan, y0, y1, &first, &end);
        cv::Mat src;
        if (in(first, end, &src) != 0) return -1;
        return resize_rows(*plan, src, first, y0, y1, out);
    };
}

RowSource network_rows(const NetModel& model, const cv::Mat& src, Progress* progress) {
    const TileLayout layout = fitted_layout(model, src.cols, src.rows);
    // Copies of the returned source share this one buffer, so their requests together must move
    // forwards.
    auto buffer = std::make_shared<NetRowBuffer>(NetRowBuffer{model, src, layout, progress, {}, 0});
    return [buffer](int y0, int y1, cv::Mat* out) { return buffer->get(y0, y1, out); };
}

long long network_tiles(const NetModel& model, int width, int height) {
    return tile_count(fitted_layout(model, width, height), width, height);
}

// *picture is set only after the last band, so a failure leaves it untouched.
int collect_rows(const RowSource& in, int width, int height, int depth, cv::Mat* picture) {
    const int band = 64;
    try {
        cv::Mat whole(height, width, CV_MAKETYPE(depth, 3));
        for (int y0 = 0; y0 < height; y0 += band) {
            const int y1 = std::min(height, y0 + band);
            cv::Mat rows;
            if (in(y0, y1, &rows) != 0) return -1;
            // A view into whole: convertTo writes in place only while size and type match, so the
            // source must give three channels.
            cv::Mat part = whole.rowRange(y0, y1);
            // Only float samples are scaled, 0.2 becoming 51 at 8 bits; integer ones keep their
            // values.
            const double unit = rows.depth() != CV_32F ? 1.0 : depth == CV_8U ? 255.0 : 65535.0;
            rows.convertTo(part, whole.type(), unit);
        }
        *picture = whole;
        return 0;
    } catch (...) {
        return -1;
    }
}
