// Runs a network over a picture in overlapping tiles, a band of rows at a time.
#pragma once

#include <functional>

#include "upscaler/net/models.h"

// Called once after every tile.
using TileDone = std::function<void()>;

// How a picture is cut into pieces and the pieces laid into the network's fixed square tile. Each
// piece goes into a slot of the tile that holds it and its margins; slots sit side by side, so a
// tile can hold several small pieces.
struct TileLayout {
    int piece_width = 0, piece_height = 0;  // source pixels whose output one slot gives
    int slots_across = 1, slots_down = 1;   // slots of (piece + 2 margins) in one tile
};

// The input core of each tile: what the model's fixed tile holds besides its margins.
int tile_core(const NetModel& model);

// One core x core piece per tile (core at most tile_core): the plain grid.
TileLayout grid_layout(int core);

// Pieces fitted to a width x height picture: a side shorter than the core makes pieces that short,
// and as many as fit share a tile. A thin strip then needs a fraction of the tiles; a picture
// with both sides at least the core gets the plain grid.
TileLayout fitted_layout(const NetModel& model, int width, int height);

// Source rows of one band of tiles: net_rows is asked for bands of this many rows from the top
// (the last may be shorter), so that full bands fill their tiles.
int band_rows(const TileLayout& layout, int width);

// Number of tiles for a width x height source cut into such bands.
long long tile_count(const TileLayout& layout, int width, int height);

// The network's output for source rows [y0, y1), as float BGR in 0..1, scale * (y1 - y0) rows of
// scale * width. src is 8- or 16-bit BGR; outside it the picture is mirrored, so pieces join
// without seams and the edges match those of one big tile. The pixels do not depend on the layout
// (beyond float rounding). Returns 0, or -1 when the layout does not fit the model or the library
// fails.
int net_rows(const NetModel& model, const cv::Mat& src, const TileLayout& layout, int y0, int y1, cv::Mat* out,
             const TileDone& done);
