// Stages of a conversion that hand out the rows of their picture a band at a time.
#pragma once

#include <functional>
#include <memory>

#include <opencv2/core.hpp>

#include "upscaler/net/models.h"

// Rows [y0, y1) of a stage's picture, whole width, as 8-bit, 16-bit or float (0..1) samples.
// Requests must not move backwards: a stage may forget rows above the last request.
using RowSource = std::function<int(int y0, int y1, cv::Mat* rows)>;

// Counts finished steps (tiles, or bands where there are no tiles) on standard output as
// "progress DONE TOTAL" lines, flushed at once: the front end shows them.
struct Progress {
    long long done = 0, total = 0;
    void tick();
};

// The rows of a picture held whole.
RowSource rows_of(const cv::Mat& picture);

// The picture of `in` (in_width x in_height) resized to width x height by the Lanczos resampler.
RowSource resized(RowSource in, int in_width, int in_height, int width, int height);

// The network's output for src (8- or 16-bit BGR), made a band of tiles at a time, the tiles
// fitted to the picture's shape; each tile ticks progress.
RowSource network_rows(const NetModel& model, const cv::Mat& src, Progress* progress);

// The number of tiles network_rows runs for a width x height picture.
long long network_tiles(const NetModel& model, int width, int height);

// All rows of a source of width x height, as BGR samples of the given depth.
int collect_rows(const RowSource& in, int width, int height, int depth, cv::Mat* picture);
