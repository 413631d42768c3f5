// Tests of the built program's --device: the networks on an OpenCL device give the processor's pixels, a device
// whose first tile does not check out or that fails is never trusted, and a machine without OpenCL still converts.
//
// These machines have no GPU: the OpenCL device is pocl's, which runs on the processor and which OpenCV reaches
// only when OPENCV_OPENCL_DEVICE names it. pocl compiles kernels slowly (seconds a network), so every run of this
// test program shares one cache folder for its kernels and OpenCV's, and every picture fits one tile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "test_support/upscaler/test_images.h"

namespace {

// The kernels' cache folder of this test program's run, removed when it ends.
struct KernelCache {
    std::string dir = make_scratch_dir();
    ~KernelCache() { remove_tree(dir); }
};

const std::string& kernel_cache() {
    static KernelCache cache;
    return cache.dir;
}

// Sets environment variables for the programs a test starts, and puts back what was there.
class ScopedEnvironment {
public:
    void set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->was_set)
                setenv(it->name, it->value.c_str(), 1);
            else
                unsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char* name;
        bool was_set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

class UpscalerDevice : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_scratch_dir();
        env.set("XDG_CACHE_HOME", kernel_cache());
        env.set("OPENCV_OPENCL_DEVICE", ":CPU:0");  // pocl
    }
    void TearDown() override { remove_tree(dir); }

    std::string fixture(const char* name) { return std::string(UPSCALER_TESTDATA "/") + name; }
    std::string save(const std::string& name, const cv::Mat& m) {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(cv::imwrite(path, m));
        return path;
    }
    int run(const std::string& in, const std::vector<std::string>& mode, const char* device,
            const std::string& output) {
        std::vector<std::string> args = {"-i", in, "-j", "2", "--device", device, "-o", output};
        args.insert(args.end(), mode.begin(), mode.end());
        return run_upscaler_exe(args, &out, &err);
    }
    // What is in the scratch folder besides the inputs: an output, or a temporary file left behind.
    std::vector<std::string> leftovers(const std::vector<std::string>& inputs) {
        std::vector<std::string> left;
        for (const std::string& name : list_dir(dir))
            if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) left.push_back(name);
        return left;
    }

    ScopedEnvironment env;
    std::string dir, out, err;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
constexpr bool address_sanitizer = __has_feature(address_sanitizer);
#else
constexpr bool address_sanitizer = false;
#endif

// A broken OpenCL driver (net/fake_opencl_driver.cpp) copied into a test's folder, with a vendor folder that names
// only it: with OCL_ICD_VENDORS set to that folder it is the one driver the ICD loader opens.
struct FakeDriver {
    std::string folder, library, vendors;

    FakeDriver(const std::string& dir, const char* built) : folder(dir + "/driver"), vendors(dir + "/vendors") {
        library = folder + "/libfake_opencl.so";
        mkdir(folder.c_str(), 0755);
        mkdir(vendors.c_str(), 0755);
        write_bytes(library, read_bytes(built));
        const std::string icd = library + "\n";
        write_bytes(vendors + "/fake.icd", std::vector<unsigned char>(icd.begin(), icd.end()));
    }
    // How many times a process asked it for its platforms.
    int calls() const {
        const std::vector<unsigned char> trace =
            file_exists(folder + "/calls.txt") ? read_bytes(folder + "/calls.txt") : std::vector<unsigned char>();
        return int(std::count(trace.begin(), trace.end(), '\n'));
    }
    // A new version of the driver, as an update installs it: the same size, another time.
    void update() const {
        const struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
        utimes(library.c_str(), times);
    }
};

// A picture that auto does not leave to the processor for its size alone: more tiles than auto_device_min_tiles.
// 820 x 300 is 4 x 2 tiles of 272 pixels (288 less the margins).
cv::Mat picture_worth_a_gpu() { return photo_like(820, 300); }

TEST_F(UpscalerDevice, TheGpuGivesTheProcessorsPixels) {
    // Faults guarded: the OpenCL target giving other pixels than the processor's (wrong layout of its output, its
    // buffer reused before it is read); gpu quietly running on the processor; the device line missing or wrong.
    struct Case {
        const char* fixture;
        std::vector<std::string> mode;
    };
    const std::vector<Case> cases = {
        {"photo_crop.png", {"-m", "scale", "--scale_ratio", "2.0"}},
        {"photo_crop.png", {"-m", "noise", "--noise_level", "1"}},
        {"flat_icon.png", {"-m", "noise", "--noise_level", "2"}},
        {"flat_icon.png", {"-m", "noise_scale", "--noise_level", "1", "--scale_ratio", "2.0"}},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.fixture) + " " + c.mode[1];
        ASSERT_EQ(run(fixture(c.fixture), c.mode, "cpu", dir + "/cpu.png"), 0) << what << ": " << err;
        EXPECT_TRUE(has(err, "device: processor, ")) << what << ": " << err;
        EXPECT_TRUE(has(err, ", 2 threads\n")) << what << ": " << err;
        ASSERT_EQ(run(fixture(c.fixture), c.mode, "gpu", dir + "/gpu.png"), 0) << what << ": " << err;
        EXPECT_TRUE(has(err, "device: ") && has(err, " (OpenCL)\n")) << what << ": " << err;
        EXPECT_FALSE(has(err, "device: processor")) << what << ": " << err;
        EXPECT_FALSE(has(err + out, "build log")) << what << ": the library's own chatter came through: " << out << err;
        const cv::Mat cpu = cv::imread(dir + "/cpu.png", cv::IMREAD_UNCHANGED),
                      gpu = cv::imread(dir + "/gpu.png", cv::IMREAD_UNCHANGED);
        ASSERT_EQ(cpu.size(), gpu.size()) << what;
        EXPECT_LE(cv::norm(cpu, gpu, cv::NORM_INF), 1.0) << what;
    }
}

TEST_F(UpscalerDevice, ADeviceThatDoesNotCheckOutIsNotUsed) {
    // Faults guarded: a device whose first tile differs from the processor's, or that fails, trusted all the same;
    // gpu then writing a picture, or leaving its temporary file; auto then failing instead of going on with the
    // processor, or giving other pixels than the processor's.
    struct Case {
        const char* hook;  // MIRELO_TEST_SPOIL_DEVICE_TILE
        const char* device;
        int status;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"1", "gpu", 1, "gave a first tile that differs from the processor's by 0.1 (more than 0.00196)\n"},
        {"fail", "gpu", 1, "failed: out of memory (a test's spoiled tile)\n"},
        {"1", "auto", 0,
         "is not used: it gave a first tile that differs from the processor's by 0.1 (more than 0.00196)\n"},
        {"fail", "auto", 0, "is not used: it failed: out of memory (a test's spoiled tile)\n"},
    };
    const std::string in = save("in.png", picture_worth_a_gpu());
    const std::vector<std::string> mode = {"-m", "noise", "--noise_level", "1"};
    ASSERT_EQ(run(in, mode, "cpu", dir + "/cpu.png"), 0) << err;
    const cv::Mat cpu = cv::imread(dir + "/cpu.png", cv::IMREAD_UNCHANGED);
    for (const Case& c : cases) {
        const std::string what = std::string(c.device) + ", hook " + c.hook;
        ScopedEnvironment hook;
        hook.set("MIRELO_TEST_SPOIL_DEVICE_TILE", c.hook);
        EXPECT_EQ(run(in, mode, c.device, dir + "/out.png"), c.status) << what << ": " << err;
        EXPECT_TRUE(has(err, c.says)) << what << ": " << err;
        if (c.status != 0) {
            EXPECT_TRUE(has(err, "failure: device\nmirelo-converter: --device gpu: the OpenCL device "))
                << what << ": " << err;
            EXPECT_EQ(leftovers({"in.png", "cpu.png"}), std::vector<std::string>{}) << what;
            continue;
        }
        EXPECT_TRUE(has(err, "device: processor, ")) << what << ": " << err;
        EXPECT_EQ(cv::norm(cpu, cv::imread(dir + "/out.png", cv::IMREAD_UNCHANGED), cv::NORM_INF), 0.0) << what;
    }
}

TEST_F(UpscalerDevice, AGpuThatFailsDuringTheRunLeavesNothing) {
    // Faults guarded: gpu passing for a success, writing a picture, or leaving its temporary file when the device
    // fails once the output has begun. (auto leaves pocl at its first tile, as slower than the processor: its way
    // from a failing device to the processor is the one ADeviceThatDoesNotCheckOutIsNotUsed takes.)
    const std::string in = save("in.png", picture_worth_a_gpu());
    const std::vector<std::string> mode = {"-m", "scale", "--scale_ratio", "2.0"};
    ScopedEnvironment hook;
    hook.set("MIRELO_TEST_SPOIL_DEVICE_TILE", "fail-later");
    EXPECT_EQ(run(in, mode, "gpu", dir + "/out.png"), 1) << err;
    EXPECT_TRUE(has(err, "failure: device\nmirelo-converter: --device gpu: the OpenCL device ")) << err;
    EXPECT_TRUE(has(err, " failed: the device was lost (a test's spoiled later tile)\n")) << err;
    EXPECT_TRUE(has(err, "device: ")) << "the first tile did not pass on the device: " << err;
    EXPECT_EQ(leftovers({"in.png"}), std::vector<std::string>{});
}

TEST_F(UpscalerDevice, WithoutOpenClGpuFailsCleanlyAndAutoConverts) {
    // Faults guarded: gpu on a machine without OpenCL crashing, passing for a success on the processor, or leaving
    // a file; auto failing there instead of converting on the processor.
    const std::string vendors = dir + "/no_vendors";
    ASSERT_EQ(mkdir(vendors.c_str(), 0755), 0);
    struct Case {
        const char* fault;
        const char* variable;
        std::string value;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"no OpenCL platform at all", "OCL_ICD_VENDORS", vendors,
         "failure: device\nmirelo-converter: --device gpu: no OpenCL platform found (no OpenCL driver is installed)\n"},
        {"a platform without the device asked for", "OPENCV_OPENCL_DEVICE", ":ACCELERATOR:",
         "failure: device\nmirelo-converter: --device gpu: no OpenCL device matches "
         "OPENCV_OPENCL_DEVICE=:ACCELERATOR:\n"},
    };
    const std::string in = save("in.png", picture_worth_a_gpu());
    const std::vector<std::string> mode = {"-m", "scale", "--scale_ratio", "2.0"};
    for (const Case& c : cases) {
        ScopedEnvironment without;
        without.set(c.variable, c.value);
        EXPECT_EQ(run(in, mode, "gpu", dir + "/out.png"), 1) << c.fault << ": " << err;
        EXPECT_EQ(err, c.says) << c.fault;
        EXPECT_EQ(leftovers({"in.png", "no_vendors"}), std::vector<std::string>{}) << c.fault;
        ASSERT_EQ(run(in, mode, "auto", dir + "/out.png"), 0) << c.fault << ": " << err;
        EXPECT_TRUE(has(err, "device: processor, ")) << c.fault << ": " << err;
        EXPECT_EQ(cv::imread(dir + "/out.png").size(), cv::Size(1640, 600)) << c.fault;
        remove((dir + "/out.png").c_str());
    }
}

TEST_F(UpscalerDevice, ABrokenDriverNeverTakesTheRunDown) {
    // Faults guarded: a driver that crashes when asked for its platforms crashing the run with it, nothing naming
    // OpenCL; one that hangs hanging the run for ever; the driver loaded into the run itself before a child found it
    // sound; each run waiting on the same broken driver again; a verdict kept after the driver was updated.
    // AddressSanitizer reports a fault and ends the program with status 1 rather than by the signal.
    const std::string crashed = address_sanitizer ? " ended the program (exit status 1)" : " crashed (";
    struct Case {
        const char* driver;
        const char* built;
        std::string says;  // how the probe found it
    };
    const std::vector<Case> cases = {
        {"crashing", FAKE_OPENCL_CRASH_LIBRARY, crashed},
        {"hanging", FAKE_OPENCL_HANG_LIBRARY, " did not answer within 5 s "},
    };
    const std::string in = save("in.png", picture_worth_a_gpu());
    const std::vector<std::string> mode = {"-m", "scale", "--scale_ratio", "2.0"};
    ASSERT_EQ(run(in, mode, "cpu", dir + "/cpu.png"), 0) << err;
    const cv::Mat cpu = cv::imread(dir + "/cpu.png", cv::IMREAD_UNCHANGED);
    const std::string kept = " (found by an earlier run; probed again once the driver changes)";
    for (const Case& c : cases) {
        // Wine's opencl.dll survives a fault in the host's driver and finds no platform: the Windows build's crash is
        // an OpenCL.dll of its own (upscaler_wine_test.cpp).
        if (std::getenv("MIRELO_TEST_RUNNER") != nullptr && c.built == std::string(FAKE_OPENCL_CRASH_LIBRARY)) continue;
        const std::string case_dir = dir + "/" + c.driver;
        ASSERT_EQ(mkdir(case_dir.c_str(), 0755), 0);
        const FakeDriver driver(case_dir, c.built);
        ScopedEnvironment only;
        only.set("OCL_ICD_VENDORS", driver.vendors);

        ASSERT_EQ(run(in, mode, "auto", case_dir + "/auto.png"), 0) << c.driver << ": " << err;
        EXPECT_TRUE(has(err, "device: processor, ")) << c.driver << ": " << err;
        EXPECT_TRUE(has(err, "; OpenCL is not used: ")) << c.driver << ": " << err;
        EXPECT_TRUE(has(err, driver.library) && has(err, c.says) && has(err, "while it listed its devices\n"))
            << c.driver << ": " << err;
        EXPECT_EQ(cv::norm(cpu, cv::imread(case_dir + "/auto.png", cv::IMREAD_UNCHANGED), cv::NORM_INF), 0.0)
            << c.driver;
        EXPECT_EQ(driver.calls(), 1) << c.driver << ": the driver was not probed once, in a child";

        EXPECT_EQ(run(in, mode, "gpu", case_dir + "/gpu.png"), 1) << c.driver << ": " << err;
        EXPECT_TRUE(has(err, "mirelo-converter: --device gpu: ")) << c.driver << ": " << err;
        EXPECT_TRUE(has(err, driver.library) && has(err, c.says) && has(err, kept + "\n")) << c.driver << ": " << err;
        EXPECT_FALSE(file_exists(case_dir + "/gpu.png")) << c.driver;
        EXPECT_EQ(driver.calls(), 1) << c.driver << ": the second run did not keep to the first one's verdict";

        driver.update();
        EXPECT_EQ(run(in, mode, "gpu", case_dir + "/gpu.png"), 1) << c.driver << ": " << err;
        EXPECT_TRUE(has(err, c.says) && !has(err, kept)) << c.driver << ": " << err;
        EXPECT_EQ(driver.calls(), 2) << c.driver << ": the updated driver was not probed again";
    }
}

}  // namespace
