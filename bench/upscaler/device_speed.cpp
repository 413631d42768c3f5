// The up-scaler's --device choices on x2 of a 960x540 photograph-like picture with -j 2: the processor; auto on a
// machine without OpenCL and on one with only a processor's OpenCL driver (pocl), the first run of each probing the
// driver in a child process (net/device_probe.h) and the later ones keeping to its verdict; and gpu on pocl, its first
// run (driver probed, kernels compiled) and a second one (kernels from the cache).
//
// Run a Release build on a machine with pocl-opencl-icd:
//   ./build/bench/upscaler/upscaler_device_bench [RUNS]
// The processor and auto rows are the median of RUNS runs (default 5); first runs and pocl's are one run each. pocl
// runs on the same processor, so it shows only what the device path costs (its check, its kernels' compile), no
// speed-up.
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

// The median seconds of runs of the up-scaler with args; the last run's standard error in *err.
double median_seconds(const std::vector<std::string>& args, int runs, std::string* err) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        std::string out;
        const auto start = std::chrono::steady_clock::now();
        const int status = run_program(UPSCALER_EXE, args, &out, err, nullptr);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0) {
            std::fprintf(stderr, "the up-scaler failed (%d): %s\n", status, err->c_str());
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The device line of a run's standard error.
std::string device_of(const std::string& err) {
    const size_t at = err.find("device: ");
    return at == std::string::npos ? "(none)" : err.substr(at + 8, err.find('\n', at) - at - 8);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string dir = make_scratch_dir();
    const std::string in = dir + "/photo.png", vendors = dir + "/no_vendors", cache = dir + "/cache";
    cv::imwrite(in, photo_like(960, 540));
    mkdir(vendors.c_str(), 0755);
    mkdir(cache.c_str(), 0755);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    unsetenv("OPENCV_OPENCL_DEVICE");
    auto args = [&](const char* device) {
        return std::vector<std::string>{"-i", in,         "-m",   "scale", "--scale_ratio", "2", "-j",
                                        "2",  "--device", device, "-o",    dir + "/out.png"};
    };
    std::string err;
    std::printf("x2 of 960x540, -j 2 (seconds)\n");
    median_seconds(args("cpu"), 1, &err);  // warms the page cache
    const double cpu = median_seconds(args("cpu"), runs, &err);
    std::printf("  %-44s %7.2f   %s\n", "--device cpu", cpu, device_of(err).c_str());
    setenv("OCL_ICD_VENDORS", vendors.c_str(), 1);
    const double bare_probed = median_seconds(args("auto"), 1, &err);
    std::printf("  %-44s %7.2f   %s\n", "--device auto, no OpenCL driver, first run", bare_probed,
                device_of(err).c_str());
    const double bare = median_seconds(args("auto"), runs, &err);
    std::printf("  %-44s %7.2f   %s\n", "--device auto, no OpenCL driver", bare, device_of(err).c_str());
    unsetenv("OCL_ICD_VENDORS");
    const double pocl_probed = median_seconds(args("auto"), 1, &err);
    std::printf("  %-44s %7.2f   %s\n", "--device auto, pocl installed, first run", pocl_probed,
                device_of(err).c_str());
    const double pocl_present = median_seconds(args("auto"), runs, &err);
    std::printf("  %-44s %7.2f   %s\n", "--device auto, pocl installed (no GPU)", pocl_present, device_of(err).c_str());
    setenv("OPENCV_OPENCL_DEVICE", ":CPU:0", 1);
    const double first = median_seconds(args("gpu"), 1, &err);
    std::printf("  %-44s %7.2f   %s\n", "--device gpu on pocl, first run", first, device_of(err).c_str());
    const double second = median_seconds(args("gpu"), 1, &err);
    std::printf("  %-44s %7.2f   %s\n", "--device gpu on pocl, kernels cached", second, device_of(err).c_str());
    remove_tree(dir);
    return 0;
}
