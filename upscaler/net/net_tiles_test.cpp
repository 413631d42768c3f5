// Tests of tiled network runs: the tile grid and the thread count never show in the pixels.
#include "upscaler/net/net_tiles.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "test_support/upscaler/test_images.h"

namespace {

NetModel load(ModelRole role) {
    NetModel m;
    std::string path, reason;
    EXPECT_EQ(load_model(UPSCALER_MODELS_DIR, role, &m, &path, &reason), 0) << path << ": " << reason;
    return m;
}

// The whole output, made band by band with tiles of the given core.
cv::Mat run_all(const NetModel& m, const cv::Mat& src, int core) {
    cv::Mat whole;
    for (int y0 = 0; y0 < src.rows; y0 += core) {
        cv::Mat band;
        EXPECT_EQ(net_rows(m, src, grid_layout(core), y0, std::min(src.rows, y0 + core), &band, nullptr), 0);
        whole.push_back(band);
    }
    return whole;
}

// The whole output made as the up-scaler makes it: tiles fitted to the picture, in its bands.
// *tiles counts the tiles run.
cv::Mat run_fitted(const NetModel& m, const cv::Mat& src, long long* tiles) {
    const TileLayout layout = fitted_layout(m, src.cols, src.rows);
    const int rows = band_rows(layout, src.cols);
    cv::Mat whole;
    *tiles = 0;
    for (int y0 = 0; y0 < src.rows; y0 += rows) {
        cv::Mat band;
        EXPECT_EQ(net_rows(m, src, layout, y0, std::min(src.rows, y0 + rows), &band, [&] { ++*tiles; }), 0);
        whole.push_back(band);
    }
    return whole;
}

struct GridCase {
    const char* fault;
    ModelRole role;
    int core;  // 0: the model's own, so the whole fixture is one tile
};

TEST(NetTiles, TileGridDoesNotShow) {
    const cv::Mat photo = cv::imread(UPSCALER_TESTDATA "/photo_crop.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    const std::vector<GridCase> cases = {
        {"seams where enlarging tiles meet", role_x2, 100},
        {"tiles placed off by the margin or by a pixel; edge tiles mirrored differently", role_x2, 71},
        {"seams where denoising tiles meet", role_noise2, 90},
    };
    for (const GridCase& c : cases) {
        const NetModel m = load(c.role);
        ASSERT_GT(tile_core(m), photo.cols) << "the fixture must fit one tile";
        const cv::Mat untiled = run_all(m, photo, tile_core(m));
        const cv::Mat tiled = run_all(m, photo, c.core);
        ASSERT_EQ(tiled.size(), cv::Size(photo.cols * m.scale, photo.rows * m.scale)) << c.fault;
        // Within a rounding step of the 8-bit result: only float summation order may differ.
        EXPECT_LT(cv::norm(tiled, untiled, cv::NORM_INF), 0.5 / 255.0) << c.fault;
    }
}

struct ShapeCase {
    const char* fault;
    ModelRole role;
    int width, height;
    long long tiles;  // what the fitted layout must get by with
};

TEST(NetTiles, ThinPicturesShareTilesWithoutChangingPixels) {
    // Faults guarded: a thin strip run as one mostly mirrored full tile per core of its length (a
    // 3x40000 strip took 148 tiles); pieces sharing a tile placed in the wrong slot or seeing their
    // neighbour's pixels; the count the progress total is made from differing from the tiles run.
    // The reference is the plain grid of one full tile per core, as every picture was run before.
    const cv::Mat photo = cv::imread(UPSCALER_TESTDATA "/photo_crop.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    cv::Mat long_photo;
    cv::repeat(photo, 13, 11, long_photo);  // long enough for thin strips many tiles long
    const std::vector<ShapeCase> cases = {
        {"a 3-pixel column run as a full tile per core", role_x2, 3, 2000, 1},
        {"a 3-pixel row run as a full tile per core", role_x2, 2000, 3, 1},
        {"a 40-pixel column of the denoiser, several pieces across a tile", role_noise1, 40, 1000, 1},
        {"a short wide band, pieces of several rows stacked in a tile", role_x2, 900, 100, 2},
        {"a one-pixel picture", role_noise2, 1, 1, 1},
        {"a picture at least the core on both sides laid out differently", role_x2, 300, 280, 4},
    };
    for (const ShapeCase& c : cases) {
        const NetModel m = load(c.role);
        const cv::Mat src = long_photo(cv::Rect(0, 0, c.width, c.height)).clone();
        long long tiles = 0;
        const cv::Mat fitted = run_fitted(m, src, &tiles);
        EXPECT_EQ(tiles, c.tiles) << c.fault;
        EXPECT_EQ(tile_count(fitted_layout(m, c.width, c.height), c.width, c.height), tiles) << c.fault;
        const cv::Mat plain = run_all(m, src, tile_core(m));
        ASSERT_EQ(fitted.size(), plain.size()) << c.fault;
        // The same to float rounding: OpenCV's Winograd convolutions work in small blocks, so a pixel's last bits
        // depend on where in the tile it lies (up to about 1.5e-6 here), while a misplaced piece or a neighbour's
        // pixels change values by whole levels.
        EXPECT_LT(cv::norm(fitted, plain, cv::NORM_INF), 1e-5) << c.fault;
    }
}

TEST(NetTiles, PhasePlanesAreInterleavedAsThePixelShuffleWould) {
    // Faults guarded: the tiler's own interleaving of an enlarger's phase planes taking a phase from the wrong
    // plane or column, swapping colours, or misplacing pieces that share a tile (odd widths, thin strips). The
    // two fixtures are one untrained network, with and without the pixel shuffle in its graph.
    NetModel phases, shuffled;
    std::string path, reason;
    ASSERT_EQ(load_model(UPSCALER_TESTDATA "/x2_phases", role_x2, &phases, &path, &reason), 0) << reason;
    ASSERT_EQ(load_model(UPSCALER_TESTDATA "/x2_shuffled", role_x2, &shuffled, &path, &reason), 0) << reason;
    ASSERT_TRUE(phases.phase_planes);
    ASSERT_FALSE(shuffled.phase_planes);
    ASSERT_EQ(phases.margin, shuffled.margin);
    const cv::Mat photo = cv::imread(UPSCALER_TESTDATA "/photo_crop.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    cv::Mat long_photo;
    cv::repeat(photo, 2, 3, long_photo);
    const struct {
        const char* fault;
        cv::Rect part;
    } cases[] = {
        {"a picture over several tiles", cv::Rect(0, 0, 567, 301)},
        {"an odd-width column sharing tiles", cv::Rect(5, 0, 7, 320)},
        {"a one-pixel picture", cv::Rect(9, 9, 1, 1)},
    };
    for (const auto& c : cases) {
        const cv::Mat src = long_photo(c.part).clone();
        long long tiles_a = 0, tiles_b = 0;
        const cv::Mat a = run_fitted(phases, src, &tiles_a), b = run_fitted(shuffled, src, &tiles_b);
        ASSERT_EQ(a.size(), cv::Size(src.cols * 2, src.rows * 2)) << c.fault;
        ASSERT_EQ(a.size(), b.size()) << c.fault;
        EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0) << c.fault;
    }
}

TEST(NetTiles, ThreadCountDoesNotChangePixels) {
    // Fault guarded: work split between threads changing sums, so -j 1 and -j 2 differ.
    const cv::Mat photo = cv::imread(UPSCALER_TESTDATA "/photo_crop.png", cv::IMREAD_COLOR);
    const NetModel m = load(role_x2);
    const int before = cv::getNumThreads();
    cv::setNumThreads(1);
    const cv::Mat one = run_all(m, photo, 100);
    cv::setNumThreads(2);
    const cv::Mat two = run_all(m, photo, 100);
    cv::setNumThreads(before);
    EXPECT_EQ(cv::norm(one, two, cv::NORM_INF), 0.0);
}

TEST(NetTiles, SixteenBitInputKeepsItsPrecision) {
    // Fault guarded: 16-bit samples scaled as if 8-bit (a black or white result).
    const cv::Mat photo = cv::imread(UPSCALER_TESTDATA "/photo_crop.png", cv::IMREAD_COLOR);
    cv::Mat deep;
    photo.convertTo(deep, CV_16UC3, 257.0);
    const NetModel m = load(role_noise1);
    EXPECT_LT(cv::norm(run_all(m, deep, 100), run_all(m, photo, 100), cv::NORM_INF), 1.0 / 255.0);
}

}  // namespace
