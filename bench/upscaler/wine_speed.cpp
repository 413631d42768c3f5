// The Windows up-scaler under Wine beside the Linux one: x2 of a 960x540 photograph-like picture with -j 2, time, ratio and peak
// memory, and the .exe's size.
//
// Run after the test command (or scripts/windows.sh and a build with MIRELO_WINDOWS_BUILD set):
//   ./build/bench/upscaler/upscaler_wine_bench [RUNS]
// Each build converts the picture RUNS times (default 5); the median is shown. Wine's start-up (about 0.1 s
// with a warm prefix) is part of the Windows figure, as it is of every conversion the front end starts there.
// The prefix's Wine server is kept running throughout, as it is while the front end runs: a server that has
// shut down between runs starts again with the next one, with its services, and that costs about a second.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "test_support/upscaler/test_images.h"

namespace {

struct Figures {
    double seconds = 0;
    long peak_kb = 0;
};

// The median time and the largest peak of runs of exe args.
Figures measure(const std::string& exe, const std::vector<std::string>& args, int runs) {
    std::vector<double> times;
    Figures f;
    for (int i = 0; i < runs; ++i) {
        std::string out, err;
        long peak = 0;
        const auto start = std::chrono::steady_clock::now();
        const int status = run_program(exe, args, &out, &err, &peak);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0) {
            std::fprintf(stderr, "%s failed (%d): %s\n", exe.c_str(), status, err.c_str());
            std::exit(1);
        }
        f.peak_kb = std::max(f.peak_kb, peak);
    }
    std::sort(times.begin(), times.end());
    f.seconds = times[times.size() / 2];
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string windows_build = WINDOWS_BUILD;
    const std::string exe = windows_build + "/stage/mirelo-converter/mirelo-converter_x64.exe";
    const std::string prefix = windows_build + "/wine-prefix";
    const std::string server_script = SOURCE_DIR "/scripts/wine_server.sh";
    setenv("WINEPREFIX", prefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    std::string out, err;
    // One server for every run, as under the front end, which keeps it up itself.
    if (run_program("/bin/bash", {server_script, "start", prefix}, &out, &err, nullptr) != 0) {
        std::fprintf(stderr, "no Wine prefix or server: %s\n", err.c_str());
        return 1;
    }
    const std::string dir = make_scratch_dir();
    const std::string in = dir + "/photo.png";
    cv::imwrite(in, photo_like(960, 540));
    const std::vector<std::string> args = {"-i", in,   "-m", "scale", "--scale_ratio",
                                           "2",  "-j", "2",  "-o",    dir + "/out.png"};
    std::vector<std::string> wine_args = {exe};
    wine_args.insert(wine_args.end(), args.begin(), args.end());
    measure("/usr/lib/wine/wine64", wine_args, 1);  // warms the prefix and the page cache
    const Figures linux = measure(UPSCALER_EXE, args, runs);
    const Figures windows = measure("/usr/lib/wine/wine64", wine_args, runs);
    std::vector<std::string> empty_args = {exe, "--help"};
    const Figures start = measure("/usr/lib/wine/wine64", empty_args, runs);
    run_program("/bin/bash", {server_script, "stop", prefix}, &out, &err, nullptr);
    remove_tree(dir);
    struct stat st = {};
    stat(exe.c_str(), &st);
    std::printf("x2 of a 960x540 photograph-like picture, -j 2, median of %d runs\n", runs);
    std::printf("  Linux build:             %7.2f s   peak %6.1f MB\n", linux.seconds, linux.peak_kb / 1024.0);
    std::printf("  Windows build (wine64):  %7.2f s   peak %6.1f MB\n", windows.seconds, windows.peak_kb / 1024.0);
    std::printf("  ratio Windows/Linux:     %7.2f\n", windows.seconds / linux.seconds);
    std::printf("  Wine start (--help):     %7.2f s; ratio without it %.2f\n", start.seconds,
                (windows.seconds - start.seconds) / linux.seconds);
    std::printf("  mirelo-converter_x64.exe: %.1f MB\n", st.st_size / 1048576.0);
    return 0;
}
