// Runs a network over a picture in overlapping tiles, a band of rows at a time.
//
// The networks use unpadded convolutions: a tile of T x T input pixels gives the output for its
// centre, T - 2 * margin on a side, and each output pixel depends only on the input within the
// margin around it. Tiles therefore overlap by the margin and their outputs are simply placed side
// by side: no blending, no seams, and the same pixels whatever the tile grid. For the same reason
// a tile can hold several pieces, each in a slot with its own margins: a 3-pixel-wide strip puts
// fifteen stretches of itself side by side in one tile instead of filling a tile with mirrored
// copies. The exported networks take only their one square tile size, so fitting the work to a
// thin picture is done by packing, not by another input shape. The network sees RGB in 0..1.
#include "upscaler/net/net_tiles.h"

#include <algorithm>
#include <vector>

#include <opencv2/core.hpp>

#include "upscaler/net/device.h"

namespace {

// A piece of the source (x, y, width, height) and the slot of the tile it is laid in.
struct Piece {
    cv::Rect rect;
    int slot_x, slot_y;  // the slot's top-left corner in the tile's input
};

// Fills a w x h window of the 1x3xTxT input blob at (bx, by) from the source window at (x0, y0),
// mirrored outside the picture.
template <typename T>
void fill_window(const cv::Mat& src, int x0, int y0, int w, int h, int tile, int bx, int by, float unit, float* blob) {
    const size_t plane = size_t(tile) * tile;
    std::vector<int> cols(w);
    for (int i = 0; i < w; ++i) cols[i] = cv::borderInterpolate(x0 + i, src.cols, cv::BORDER_REFLECT_101);
    for (int ty = 0; ty < h; ++ty) {
        const T* row = src.ptr<T>(cv::borderInterpolate(y0 + ty, src.rows, cv::BORDER_REFLECT_101));
        float* r = blob + size_t(by + ty) * tile + bx;
        float* g = r + plane;
        float* b = g + plane;
        for (int tx = 0; tx < w; ++tx) {
            const T* p = row + cols[tx] * 3;
            b[tx] = p[0] * unit;
            g[tx] = p[1] * unit;
            r[tx] = p[2] * unit;
        }
    }
}

// Copies the width x height block at (bx, by) of the network's output into out at (x, y), clipped to 0..1.
void place_output(const cv::Mat& blob, int bx, int by, int width, int height, cv::Mat* out, int x, int y) {
    const int side = blob.size[3];
    const size_t plane = size_t(side) * blob.size[2];
    const float* r = blob.ptr<float>();
    const float* g = r + plane;
    const float* b = g + plane;
    for (int oy = 0; oy < height; ++oy) {
        float* d = out->ptr<float>(y + oy) + size_t(x) * 3;
        const size_t at = size_t(by + oy) * side + bx;
        for (int ox = 0; ox < width; ++ox) {
            d[ox * 3 + 0] = std::clamp(b[at + ox], 0.0f, 1.0f);
            d[ox * 3 + 1] = std::clamp(g[at + ox], 0.0f, 1.0f);
            d[ox * 3 + 2] = std::clamp(r[at + ox], 0.0f, 1.0f);
        }
    }
}

// The same from an output of scale x scale phase planes (channel c * s * s + py * s + px holds the output pixels
// at (s * x + px, s * y + py) of colour c, as a pixel shuffle reads them); (bx, by) and the block are in output
// pixels.
void place_phases(const cv::Mat& blob, int s, int bx, int by, int width, int height, cv::Mat* out, int x, int y) {
    const int side = blob.size[3];
    const size_t plane = size_t(side) * blob.size[2];
    const float* base = blob.ptr<float>();
    for (int oy = 0; oy < height; ++oy) {
        float* d = out->ptr<float>(y + oy) + size_t(x) * 3;
        const int ty = by + oy;
        // Red's planes for this row's phase, at the row: at[c * colour] below is colour c's.
        const float* r = base + size_t(ty % s) * s * plane + size_t(ty / s) * side;
        const size_t colour = size_t(s) * s * plane;
        int q = bx / s, px = bx % s;  // tx / s and tx % s, stepped rather than divided in the loop
        for (int ox = 0; ox < width; ++ox) {
            const float* at = r + size_t(px) * plane + q;
            d[ox * 3 + 0] = std::clamp(at[2 * colour], 0.0f, 1.0f);
            d[ox * 3 + 1] = std::clamp(at[colour], 0.0f, 1.0f);
            d[ox * 3 + 2] = std::clamp(at[0], 0.0f, 1.0f);
            if (++px == s) {
                px = 0;
                ++q;
            }
        }
    }
}

// Fills the piece's slot with the piece and its margins. The whole slot is filled, also for a piece
// cut short by the picture's or the band's end, just as a lone tile would be.
void fill_slot(const NetModel& model, const TileLayout& l, const cv::Mat& src, const Piece& p, cv::Mat* blob) {
    const int m = model.margin, w = l.piece_width + 2 * m, h = l.piece_height + 2 * m;
    const int x0 = p.rect.x - m, y0 = p.rect.y - m;
    if (src.depth() == CV_8U)
        fill_window<uint8_t>(src, x0, y0, w, h, model.tile, p.slot_x, p.slot_y, 1.0f / 255.0f, blob->ptr<float>());
    else
        fill_window<uint16_t>(src, x0, y0, w, h, model.tile, p.slot_x, p.slot_y, 1.0f / 65535.0f, blob->ptr<float>());
}

bool layout_fits(const NetModel& model, const TileLayout& l) {
    const int core = tile_core(model), m = model.margin;
    return l.piece_width >= 1 && l.piece_width <= core && l.piece_height >= 1 && l.piece_height <= core &&
           l.slots_across >= 1 && l.slots_down >= 1 && l.slots_across * (l.piece_width + 2 * m) <= model.tile &&
           l.slots_down * (l.piece_height + 2 * m) <= model.tile;
}

long long ceil_div(long long a, long long b) { return (a + b - 1) / b; }

// Runs the network on the filled tile and places each piece's output in out (whose row 0 is source row y0).
int run_tile(const NetModel& model, const cv::Mat& blob, const std::vector<Piece>& pieces, int y0, cv::Mat* out) {
    const int s = model.scale;
    cv::Mat result;
    if (device_forward(model, blob, &result) != 0) return -1;
    const int planes = model.phase_planes ? 3 * s * s : 3;
    const int side = model.phase_planes ? tile_core(model) : tile_core(model) * s;
    if (result.dims != 4 || result.size[1] != planes || result.size[2] != side || result.size[3] != side) return -1;
    for (const Piece& p : pieces) {
        const int bx = p.slot_x * s, by = p.slot_y * s, w = p.rect.width * s, h = p.rect.height * s;
        if (model.phase_planes)
            place_phases(result, s, bx, by, w, h, out, p.rect.x * s, (p.rect.y - y0) * s);
        else
            place_output(result, bx, by, w, h, out, p.rect.x * s, (p.rect.y - y0) * s);
    }
    return 0;
}

}  // namespace

int tile_core(const NetModel& model) { return model.tile - 2 * model.margin; }

TileLayout grid_layout(int core) {
    TileLayout l;
    l.piece_width = l.piece_height = core;
    return l;
}

TileLayout fitted_layout(const NetModel& model, int width, int height) {
    const int core = tile_core(model), m = model.margin;
    TileLayout l;
    l.piece_width = std::clamp(width, 1, core);
    l.piece_height = std::clamp(height, 1, core);
    l.slots_across = std::max(1, model.tile / (l.piece_width + 2 * m));
    l.slots_down = std::max(1, model.tile / (l.piece_height + 2 * m));
    return l;
}

int band_rows(const TileLayout& l, int width) {
    const long long across = ceil_div(std::max(width, 1), l.piece_width);
    const long long piece_rows = std::max(1LL, l.slots_across * l.slots_down / across);
    return int(l.piece_height * piece_rows);
}

long long tile_count(const TileLayout& l, int width, int height) {
    const long long across = ceil_div(width, l.piece_width), slots = l.slots_across * l.slots_down;
    const int rows = band_rows(l, width);
    const auto band_tiles = [&](int band_height) {
        return ceil_div(across * ceil_div(band_height, l.piece_height), slots);
    };
    return height / rows * band_tiles(rows) + (height % rows != 0 ? band_tiles(height % rows) : 0);
}

int net_rows(const NetModel& model, const cv::Mat& src, const TileLayout& layout, int y0, int y1, cv::Mat* out,
             const TileDone& done) {
    const int s = model.scale, m = model.margin;
    if (!layout_fits(model, layout) || y0 < 0 || y1 > src.rows || y1 <= y0 || src.channels() != 3 ||
        (src.depth() != CV_8U && src.depth() != CV_16U))
        return -1;
    const int pw = layout.piece_width, ph = layout.piece_height;
    const size_t slots = size_t(layout.slots_across) * layout.slots_down;
    try {
        out->create((y1 - y0) * s, src.cols * s, CV_32FC3);
        const int shape[] = {1, 3, model.tile, model.tile};
        cv::Mat blob(4, shape, CV_32F, cv::Scalar(0));
        std::vector<Piece> pieces;  // laid in the tile being filled
        for (int py = y0; py < y1; py += ph) {
            for (int px = 0; px < src.cols; px += pw) {
                const int k = int(pieces.size());
                const Piece p{cv::Rect(px, py, std::min(pw, src.cols - px), std::min(ph, y1 - py)),
                              k % layout.slots_across * (pw + 2 * m), k / layout.slots_across * (ph + 2 * m)};
                fill_slot(model, layout, src, p, &blob);
                pieces.push_back(p);
                if (pieces.size() < slots) continue;
                if (run_tile(model, blob, pieces, y0, out) != 0) return -1;
                pieces.clear();
                if (done) done();
            }
        }
        if (!pieces.empty()) {
            if (run_tile(model, blob, pieces, y0, out) != 0) return -1;
            if (done) done();
        }
        return 0;
    } catch (...) {
        return -1;
    }
}
