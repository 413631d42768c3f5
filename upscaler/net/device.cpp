// Where the networks run: the processor, or an OpenCL device through OpenCV's OpenCL target, trusted only once
// its first tile matches the processor's.
//
// OpenCV picks the OpenCL device itself: the one OPENCV_OPENCL_DEVICE names (":CPU:0" reaches a processor's
// driver such as pocl), else the first GPU. Its dnn module would quietly fall back to the processor on a device
// other than Intel's unless OPENCV_DNN_OPENCL_ALLOW_ALL_DEVICES is set, and keeps compiled kernels where
// OPENCV_OPENCL_CACHE_DIR says; both are read when OpenCL is first used, so they are set just before.
#include "upscaler/net/device.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <opencv2/core/ocl.hpp>

#include "upscaler/net/device_probe.h"
#include "upscaler/net/one_line.h"
#include "upscaler/system/environment.h"
#include "common/files.h"
#include "upscaler/system/processor.h"
#include "upscaler/system/quiet_stderr.h"
#include "upscaler/system/signal_guard.h"

namespace {

// The run's device, for every network of it.
struct Device {
    DeviceChoice choice = device_cpu;
    bool in_use = false;    // tiles go to the OpenCL device
    std::string name;       // the OpenCL device's, once found
    std::string not_used;   // why auto left a device found unused
    std::string failure;    // why gpu failed the run
    std::string announced;  // the last device line printed
};

Device device;

// Test hook, read here only: "1" spoils the device's first tile of each network (one sample moved by 0.1);
// "fail" makes that tile fail as a device that is out of memory would; "fail-later" lets the first tile pass and
// fails every later one, as a device lost in the middle of a run.
std::string spoil_hook() {
    const char* value = std::getenv("MIRELO_TEST_SPOIL_DEVICE_TILE");
    return value != nullptr ? value : "";
}

std::string processor_line() {
    const std::string name = processor_name();
    const int threads = cv::getNumThreads();
    std::string line = "processor, ";
    if (!name.empty()) line += name + ", ";
    line += std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    if (!device.not_used.empty()) line += "; " + device.not_used;
    return line;
}

// Prints the device line when it says something new, so that the front end always shows the latest.
void announce() {
    const std::string line = device.in_use ? device.name + " (OpenCL)" : processor_line();
    if (line == device.announced) return;
    device.announced = line;
    std::fprintf(stderr, "device: %s\n", line.c_str());
    std::fflush(stderr);
}

void prepare_environment() {
    env_set("OPENCV_DNN_OPENCL_ALLOW_ALL_DEVICES", "1");
    if (env_is_set("OPENCV_OPENCL_CACHE_DIR")) return;  // the user's own choice stands
    const std::string cache = user_cache_folder();
    // Without a cache folder OpenCV keeps its own default (~/.cache/opencv, or the temporary folder on Windows).
    if (!cache.empty()) env_set("OPENCV_OPENCL_CACHE_DIR", cache + "/mirelo-converter/opencl");
}

// Leaves the device for the processor (auto), or fails the run with the reason (gpu).
int drop_device(const std::string& why) {
    if (device.choice == device_gpu) {
        device.failure = "the OpenCL device " + device.name + " " + why;
        return -1;
    }
    device.in_use = false;
    device.not_used = "the OpenCL device " + device.name + " is not used: it " + why;
    announce();
    return 0;
}

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// forward() hands back the network's own output buffer, which its next run overwrites: the caller's copy is kept.
void cpu_forward(const NetModel& model, const cv::Mat& blob, cv::Mat* result) {
    cv::dnn::Net net = model.net;  // shared, not changed: setInput and forward keep their buffers inside it
    net.setInput(blob);
    net.forward().copyTo(*result);
}

// A run on the device. 0, or -1 with the library's reason (out of memory, lost device, a kernel that fails to build).
// While the device works, libraries print on their own: OpenCV the build log of an OpenCL program that failed (even
// a probe's that is meant to fail) on standard output, which carries only progress lines, and a driver its warnings
// on standard error, where the front end would take them for the program's last words. Both are silenced. A
// driver that compiles with LLVM takes signals over as it does (system/signal_guard.h): they are put back.
int try_device_forward(const NetModel& model, const cv::Mat& blob, cv::Mat* result, std::string* reason) {
    SignalSnapshot* signals = signals_snapshot();
    const int quiet_out = quiet_stdout_begin();
    const int quiet = quiet_stderr_begin();
    int status = -1;
    try {
        cv::dnn::Net net = model.device->net;
        net.setInput(blob);
        net.forward().copyTo(*result);
        status = 0;
    } catch (const cv::Exception& e) {
        *reason = one_line(e.err.empty() ? e.what() : e.err);
    } catch (const std::exception& e) {
        *reason = one_line(e.what());
    }
    quiet_stderr_end(quiet);
    quiet_stdout_end(quiet_out);
    signals_restore(signals);
    return status;
}

// The largest difference between the two results; infinite when their shapes differ or a value is not a number.
double difference(const cv::Mat& a, const cv::Mat& b) {
    if (a.dims != b.dims || a.type() != b.type() || a.total() != b.total()) return HUGE_VAL;
    for (int i = 0; i < a.dims; ++i)
        if (a.size[i] != b.size[i]) return HUGE_VAL;
    const double d = cv::norm(a.reshape(1, 1), b.reshape(1, 1), cv::NORM_INF);
    return d == d ? d : HUGE_VAL;
}

// The first tile of a network: the device's result must match the processor's, and with auto the device must also
// be faster once both have warmed up (a device's first run builds or loads its kernels). The result kept is the
// device's when it is used, so that every pixel comes from the device that is named.
int check_first_tile(const NetModel& model, const cv::Mat& blob, cv::Mat* result) {
    cpu_forward(model, blob, result);
    cv::Mat on_device;
    std::string reason;
    const std::string hook = spoil_hook();
    int status = -1;
    if (hook == "fail")
        reason = "out of memory (a test's spoiled tile)";
    else
        status = try_device_forward(model, blob, &on_device, &reason);
    if (status != 0) return drop_device("failed: " + reason) == 0 ? 0 : -1;
    if (hook == "1" && !on_device.empty()) on_device.ptr<float>()[0] += 0.1f;
    const double diff = difference(on_device, *result);
    if (!(diff <= device_tolerance)) {
        char why[160];
        std::snprintf(why, sizeof why, "gave a first tile that differs from the processor's by %.3g (more than %.3g)",
                      diff, double(device_tolerance));
        return drop_device(why) == 0 ? 0 : -1;
    }
    if (device.choice == device_auto) {
        cv::Mat again;
        double start = now_ms();
        cpu_forward(model, blob, &again);
        const double cpu_ms = now_ms() - start;
        start = now_ms();
        if (try_device_forward(model, blob, &again, &reason) != 0) return drop_device("failed: " + reason);
        const double device_ms = now_ms() - start;
        if (device_ms >= cpu_ms) {
            char why[160];
            std::snprintf(why, sizeof why, "is slower than the processor (%.0f ms a tile against %.0f ms)", device_ms,
                          cpu_ms);
            return drop_device(why);
        }
    }
    model.device->checked = true;
    *result = on_device;
    announce();
    return 0;
}

}  // namespace

int device_start(DeviceChoice choice, long long tiles, std::string* reason) {
    device = Device();
    device.choice = choice;
    if (choice == device_cpu || (choice == device_auto && tiles < auto_device_min_tiles)) {
        announce();
        return 0;
    }
    prepare_environment();
    // The driver is loaded here only once a child process has loaded it and lived (net/device_probe.h).
    const DeviceVerdict verdict = opencl_verdict();
    if (verdict.kind != verdict_good) {
        if (choice == device_gpu) {
            *reason = verdict_reason(verdict);
            return -1;
        }
        // No OpenCL at all is the common case, and needs no word.
        if (verdict.kind != verdict_none) device.not_used = "OpenCL is not used: " + verdict_reason(verdict);
        announce();
        return 0;
    }
    std::string why;
    // Loading the drivers may take signals over (system/signal_guard.h), even when none of them has a device.
    SignalSnapshot* signals = signals_snapshot();
    const int opened = opencl_open(&device.name, &why);
    signals_restore(signals);
    if (opened != 0) {
        if (choice == device_gpu) {
            *reason = why;
            return -1;
        }
        announce();
        return 0;
    }
    device.in_use = true;
    return 0;
}

int device_attach(NetModel* model, std::string* reason) {
    if (!device.in_use) return 0;
    try {
        std::vector<unsigned char> bytes;
        if (read_whole_file(model->path, bytes) != 0) {
            *reason = model->path + ": model file missing or unreadable: " + std::strerror(errno);
            return -1;
        }
        auto twin = std::make_shared<DeviceNet>();
        twin->net = cv::dnn::readNetFromONNX(bytes);
        twin->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        twin->net.setPreferableTarget(cv::dnn::DNN_TARGET_OPENCL);
        model->device = twin;
        return 0;
    } catch (const cv::Exception& e) {
        if (drop_device("failed to take the network: " + one_line(e.err)) == 0) return 0;
    } catch (const std::exception& e) {
        if (drop_device(std::string("failed to take the network: ") + e.what()) == 0) return 0;
    }
    *reason = device.failure;
    return -1;
}

int device_forward(const NetModel& model, const cv::Mat& blob, cv::Mat* result) {
    if (!device.in_use || !model.device) {
        cpu_forward(model, blob, result);
        return 0;
    }
    if (!model.device->checked) return check_first_tile(model, blob, result);
    std::string reason = "the device was lost (a test's spoiled later tile)";
    if (spoil_hook() != "fail-later" && try_device_forward(model, blob, result, &reason) == 0) return 0;
    if (drop_device("failed: " + reason) != 0) return -1;
    cpu_forward(model, blob, result);
    return 0;
}

const std::string& device_failure() { return device.failure; }

void device_announce_processor() {
    device = Device();
    announce();
}
