// Runs a network over a picture in overlapping tiles, a band of rows at a time.
//
// The networks use unpadded convolutions: a tile of T x T input pixels gives the output for its
// centre, T - 2 * margin on a side, and that output depends only on the tile's pixels. Tiles
// therefore overlap by the margin and their outputs are simply placed side by side: no blending,
// no seams, and the same pixels whatever the tile grid. The network sees RGB in 0..1.
#include "upscaler/net_tiles.h"

#include <algorithm>
#include <vector>

#include <opencv2/core.hpp>

namespace {

// Fills the 1x3xTxT input blob from the source window at (x0, y0), mirrored outside the picture.
template <typename T>
void fill_tile(const cv::Mat& src, int x0, int y0, int tile, float unit, float* blob) {
  const size_t plane = size_t(tile) * tile;
  std::vector<int> cols(tile);
  for (int i = 0; i < tile; ++i) cols[i] = cv::borderInterpolate(x0 + i, src.cols, cv::BORDER_REFLECT_101);
  for (int ty = 0; ty < tile; ++ty) {
    const T* row = src.ptr<T>(cv::borderInterpolate(y0 + ty, src.rows, cv::BORDER_REFLECT_101));
    float* r = blob + size_t(ty) * tile;
    float* g = r + plane;
    float* b = g + plane;
    for (int tx = 0; tx < tile; ++tx) {
      const T* p = row + cols[tx] * 3;
      b[tx] = p[0] * unit;
      g[tx] = p[1] * unit;
      r[tx] = p[2] * unit;
    }
  }
}

// Copies the top-left width x height of the network's output into out at (x, y), clipped to 0..1.
void place_output(const cv::Mat& blob, int width, int height, cv::Mat* out, int x, int y) {
  const int side = blob.size[3];
  const size_t plane = size_t(side) * blob.size[2];
  const float* r = blob.ptr<float>();
  const float* g = r + plane;
  const float* b = g + plane;
  for (int oy = 0; oy < height; ++oy) {
    float* d = out->ptr<float>(y + oy) + size_t(x) * 3;
    const size_t at = size_t(oy) * side;
    for (int ox = 0; ox < width; ++ox) {
      d[ox * 3 + 0] = std::clamp(b[at + ox], 0.0f, 1.0f);
      d[ox * 3 + 1] = std::clamp(g[at + ox], 0.0f, 1.0f);
      d[ox * 3 + 2] = std::clamp(r[at + ox], 0.0f, 1.0f);
    }
  }
}

}  // namespace

int tile_core(const NetModel& model) { return model.tile - 2 * model.margin; }

long long tile_count(int width, int height, int core) {
  return ((long long)(width) + core - 1) / core * (((long long)(height) + core - 1) / core);
}

int net_rows(const NetModel& model, const cv::Mat& src, int core, int y0, int y1, cv::Mat* out,
             const TileDone& done) {
  const int s = model.scale;
  if (core <= 0 || core > tile_core(model) || y0 < 0 || y1 > src.rows || y1 <= y0 || y1 - y0 > core ||
      src.channels() != 3 || (src.depth() != CV_8U && src.depth() != CV_16U))
    return -1;
  try {
    out->create((y1 - y0) * s, src.cols * s, CV_32FC3);
    const int shape[] = {1, 3, model.tile, model.tile};
    cv::Mat blob(4, shape, CV_32F);
    const float unit = src.depth() == CV_8U ? 1.0f / 255.0f : 1.0f / 65535.0f;
    for (int x0 = 0; x0 < src.cols; x0 += core) {
      const int width = std::min(core, src.cols - x0);
      if (src.depth() == CV_8U)
        fill_tile<uint8_t>(src, x0 - model.margin, y0 - model.margin, model.tile, unit, blob.ptr<float>());
      else
        fill_tile<uint16_t>(src, x0 - model.margin, y0 - model.margin, model.tile, unit, blob.ptr<float>());
      // The network is shared, not changed: setInput and forward keep their buffers inside it.
      cv::dnn::Net net = model.net;
      net.setInput(blob);
      const cv::Mat result = net.forward();
      const int side = (model.tile - 2 * model.margin) * s;
      if (result.dims != 4 || result.size[1] != 3 || result.size[2] != side || result.size[3] != side) return -1;
      place_output(result, width * s, (y1 - y0) * s, out, x0 * s, 0);
      if (done) done();
    }
    return 0;
  } catch (...) {
    return -1;
  }
}
