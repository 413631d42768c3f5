// Runs a network over a picture in overlapping tiles, a band of rows at a time.
#pragma once

#include <functional>

#include "upscaler/models.h"

// Called once after every tile.
using TileDone = std::function<void()>;

// The input core of each tile: what the model's fixed tile holds besides its margins.
int tile_core(const NetModel& model);

// Number of tiles for a width x height source with the given core.
long long tile_count(int width, int height, int core);

// The network's output for source rows [y0, y1) (y1 - y0 at most core), as float BGR in 0..1,
// scale * (y1 - y0) rows of scale * width. src is 8- or 16-bit BGR; outside it the picture is
// mirrored, so tiles join without seams and the edges match those of one big tile. core may be
// smaller than tile_core (more, smaller tiles; the result is the same). Returns 0, or -1 when the
// library fails.
int net_rows(const NetModel& model, const cv::Mat& src, int core, int y0, int y1, cv::Mat* out,
             const TileDone& done);
