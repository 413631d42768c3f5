// How much of the processor's arithmetic the networks get: the machine's own fused multiply-add peak, measured
// here, beside each network's rate on one 288x288 tile, where a tile's time goes by kind of layer, and how much
// of a whole x2 run of a 960x540 picture the tiles' arithmetic explains.
//
// Run a Release build:
//   ./build/bench/upscaler/upscaler_engine_bench [THREADS]      (default 2, as the front end's -j 2)
// The peak is AVX2 with FMA on every thread at once: twelve independent chains of fused multiply-adds on eight
// floats, which no real kernel beats. Run it on an otherwise idle machine: a busy sibling hardware thread halves it. A tile's rate counts the multiply-adds OpenCV itself reports for the
// network (Net::getFLOPS), the margin's included; "useful" counts only the tile's core, whose output is kept.
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>

#include "upscaler/image/png_write.h"
#include "upscaler/net/models.h"
#include "test_support/upscaler/test_images.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Fused multiply-adds in twelve independent chains, enough to cover the instruction's latency on both of a core's
// FMA ports; returns a value so the compiler keeps the work.
__attribute__((target("avx2,fma"))) float fma_chains(long rounds) {
    const __m256 m = _mm256_set1_ps(0.999999f), c = _mm256_set1_ps(1e-7f);
    __m256 a0 = _mm256_set1_ps(1.00f), a1 = _mm256_set1_ps(1.01f), a2 = _mm256_set1_ps(1.02f);
    __m256 a3 = _mm256_set1_ps(1.03f), a4 = _mm256_set1_ps(1.04f), a5 = _mm256_set1_ps(1.05f);
    __m256 a6 = _mm256_set1_ps(1.06f), a7 = _mm256_set1_ps(1.07f), a8 = _mm256_set1_ps(1.08f);
    __m256 a9 = _mm256_set1_ps(1.09f), a10 = _mm256_set1_ps(1.10f), a11 = _mm256_set1_ps(1.11f);
    for (long r = 0; r < rounds; ++r) {
        a0 = _mm256_fmadd_ps(a0, m, c);
        a1 = _mm256_fmadd_ps(a1, m, c);
        a2 = _mm256_fmadd_ps(a2, m, c);
        a3 = _mm256_fmadd_ps(a3, m, c);
        a4 = _mm256_fmadd_ps(a4, m, c);
        a5 = _mm256_fmadd_ps(a5, m, c);
        a6 = _mm256_fmadd_ps(a6, m, c);
        a7 = _mm256_fmadd_ps(a7, m, c);
        a8 = _mm256_fmadd_ps(a8, m, c);
        a9 = _mm256_fmadd_ps(a9, m, c);
        a10 = _mm256_fmadd_ps(a10, m, c);
        a11 = _mm256_fmadd_ps(a11, m, c);
    }
    const __m256 s = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)),
                                                 _mm256_add_ps(_mm256_add_ps(a4, a5), _mm256_add_ps(a6, a7))),
                                   _mm256_add_ps(_mm256_add_ps(a8, a9), _mm256_add_ps(a10, a11)));
    float out[8];
    _mm256_storeu_ps(out, s);
    return out[0];
}

// GFLOP/s of fma_chains on this many threads at once (an FMA counts two operations, eight lanes each).
double fma_peak(int threads) {
    const long rounds = 100000000L;
    std::atomic<float> sink{0};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back([&] { sink = sink + fma_chains(rounds); });
    for (std::thread& t : pool) t.join();
    const double s = seconds_since(start);
    return threads * rounds * 12.0 * 8.0 * 2.0 / s / 1e9;
}

struct TileFigures {
    double ms = 0;            // best of the runs
    double gflop = 0;         // per tile, as OpenCV counts it
    double useful_gflop = 0;  // only the core whose output is kept
    std::map<std::string, double> ms_by_kind;
};

TileFigures time_tile(NetModel& m, int runs) {
    TileFigures f;
    const std::vector<int> shape = {1, 3, m.tile, m.tile};
    f.gflop = static_cast<double>(m.net.getFLOPS(shape)) / 1e9;
    const double core = m.tile - 2.0 * m.margin;
    f.useful_gflop = f.gflop * (core * core) / (static_cast<double>(m.tile) * m.tile);
    cv::Mat tile(m.tile, m.tile, CV_32FC3);
    cv::randu(tile, 0.0f, 1.0f);
    const cv::Mat blob = cv::dnn::blobFromImage(tile);
    double best = 1e30;
    std::vector<double> layer_ticks;
    std::vector<double> best_layers;
    for (int r = 0; r < runs; ++r) {
        m.net.setInput(blob);
        const Clock::time_point start = Clock::now();
        m.net.forward();
        const double s = seconds_since(start);
        if (s < best) {
            best = s;
            m.net.getPerfProfile(layer_ticks);
            best_layers = layer_ticks;
        }
    }
    f.ms = best * 1e3;
    const std::vector<std::string> names = m.net.getLayerNames();
    const double ticks_per_ms = cv::getTickFrequency() / 1e3;
    for (size_t i = 0; i < best_layers.size() && i < names.size(); ++i) {
        const cv::Ptr<cv::dnn::Layer> layer = m.net.getLayer(names[i]);
        f.ms_by_kind[layer->type] += best_layers[i] / ticks_per_ms;
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    std::printf("== the machine: fused multiply-add peak (AVX2, eight floats, measured)\n");
    const double peak1 = fma_peak(1), peak = fma_peak(threads);
    std::printf("1 thread: %.1f GFLOP/s; %d threads: %.1f GFLOP/s\n\n", peak1, threads, peak);

    cv::setNumThreads(threads);
    const std::string folder = UPSCALER_MODELS_DIR;
    std::printf("== one 288x288 tile on %d threads, OpenCV %s, best of 20\n", threads, CV_VERSION);
    std::printf("%-8s %9s %11s %11s %8s %12s\n", "network", "ms", "GFLOP/tile", "GFLOP/s", "of peak", "useful share");
    struct Net {
        const char* name;
        ModelRole role;
    };
    double x2_tile_ms = 0;
    int x2_core = 0;
    for (const Net& n : {Net{"x2", role_x2}, Net{"noise1", role_noise1}, Net{"noise2", role_noise2}}) {
        NetModel m;
        std::string path, reason;
        if (load_model(folder, n.role, &m, &path, &reason) != 0) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), reason.c_str());
            return 1;
        }
        const TileFigures f = time_tile(m, 20);
        const double rate = f.gflop / (f.ms / 1e3);
        std::printf("%-8s %9.1f %11.2f %11.1f %7.0f%% %11.0f%%\n", n.name, f.ms, f.gflop, rate, 100 * rate / peak,
                    100 * f.useful_gflop / f.gflop);
        for (const auto& [kind, ms] : f.ms_by_kind)
            if (ms >= 0.05) std::printf("         %-14s %7.1f ms (%.0f%%)\n", kind.c_str(), ms, 100 * ms / f.ms);
        if (n.role == role_x2) {
            x2_tile_ms = f.ms;
            x2_core = m.tile - 2 * m.margin;
        }
    }

    // A whole run: how much of its time the tiles' arithmetic explains; the rest is reading, the skip of
    // transparent work, cutting and joining tiles, and writing the PNG.
    const std::string dir = make_scratch_dir();
    const std::string in = dir + "/photo.png", out = dir + "/out.png";
    cv::imwrite(in, photo_like(960, 540));
    const std::vector<std::string> args = {
        "-i", in, "-m", "scale", "--scale_ratio", "2", "-j", std::to_string(threads), "--device", "cpu", "-o", out};
    double run_best = 1e30;
    for (int r = 0; r < 5; ++r) {
        std::string o, e;
        const Clock::time_point start = Clock::now();
        if (run_program(UPSCALER_EXE, args, &o, &e, nullptr) != 0) {
            std::fprintf(stderr, "the up-scaler failed: %s\n", e.c_str());
            return 1;
        }
        run_best = std::min(run_best, seconds_since(start));
    }
    const int tiles = ((960 + x2_core - 1) / x2_core) * ((540 + x2_core - 1) / x2_core);
    const cv::Mat result = cv::imread(out, cv::IMREAD_UNCHANGED);
    // The up-scaler's own writer, with its flush to the disk.
    std::string reason;
    const Clock::time_point png_start = Clock::now();
    write_png_atomic(dir + "/again.png", result, &reason);
    const double png_s = seconds_since(png_start);
    std::printf("\n== x2 of a 960x540 photograph-like picture, -j %d, best of 5\n", threads);
    std::printf(
        "whole run %.2f s; %d tiles x %.1f ms = %.2f s (%.0f%%); one PNG write of the 1920x1080 result %.2f s\n",
        run_best, tiles, x2_tile_ms, tiles * x2_tile_ms / 1e3, 100 * tiles * x2_tile_ms / 1e3 / run_best, png_s);
    remove_tree(dir);
    return 0;
}
