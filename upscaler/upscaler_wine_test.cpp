// The Windows build of the up-scaler, run under Wine, against this build: the same pixels and Unicode names.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "test_support/upscaler/test_images.h"

namespace {

bool has_text(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WindowsBuild : public ::testing::Test {
protected:
    void SetUp() override { dir = make_scratch_dir(); }
    void TearDown() override { remove_tree(dir); }
    int run_windows(std::vector<std::string> args) {
        args.insert(args.begin(), WINDOWS_UPSCALER_EXE);
        return run_program(WINE_LOADER, args, &out, &err, nullptr);
    }
    std::string dir, out, err;
};

TEST_F(WindowsBuild, GivesTheLinuxBuildsPixels) {
    // Faults guarded: another OpenCV, codec or compiler changing the result (a different resampler
    // or network kernel, a channel swapped, tiles placed differently); each channel may differ by
    // one level, from floating-point rounding.
    struct Case {
        const char* mode;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"noise x1, level 1", {"-m", "noise", "--noise_level", "1"}},
        {"noise x1, level 2", {"-m", "noise", "--noise_level", "2"}},
        {"x1.5", {"-m", "scale", "--scale_ratio", "1.5"}},
        {"x1.6", {"-m", "scale", "--scale_ratio", "1.6"}},
        {"x2", {"-m", "scale", "--scale_ratio", "2"}},
        {"noise_scale x2, level 1", {"-m", "noise_scale", "--noise_level", "1", "--scale_ratio", "2"}},
        {"noise_scale x1.6, level 2", {"-m", "noise_scale", "--noise_level", "2", "--scale_ratio", "1.6"}},
        {"lanczos x2", {"-m", "scale", "--scale_ratio", "2", "--method", "lanczos"}},
        {"lanczos noise_scale x1.5",
         {"-m", "noise_scale", "--noise_level", "1", "--scale_ratio", "1.5", "--method", "lanczos"}},
    };
    for (const char* fixture : {"photo_crop.png", "flat_icon.png"}) {
        const std::string in = std::string(UPSCALER_TESTDATA "/") + fixture;
        for (const Case& c : cases) {
            std::vector<std::string> args = {"-i", in, "-j", "2"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            std::vector<std::string> linux_args = args, windows_args = args;
            linux_args.insert(linux_args.end(), {"-o", dir + "/linux.png"});
            windows_args.insert(windows_args.end(), {"-o", dir + "/windows.png"});
            ASSERT_EQ(run_program(UPSCALER_EXE, linux_args, &out, &err, nullptr), 0) << c.mode << ": " << err;
            ASSERT_EQ(run_windows(windows_args), 0) << fixture << ", " << c.mode << ": " << err;
            const cv::Mat linux = cv::imread(dir + "/linux.png", cv::IMREAD_UNCHANGED);
            const cv::Mat windows = cv::imread(dir + "/windows.png", cv::IMREAD_UNCHANGED);
            ASSERT_EQ(linux.size(), windows.size()) << fixture << ", " << c.mode;
            ASSERT_EQ(linux.type(), windows.type()) << fixture << ", " << c.mode;
            EXPECT_LE(cv::norm(linux, windows, cv::NORM_INF), 1.0) << fixture << ", " << c.mode;
        }
    }
}

TEST_F(WindowsBuild, GivesTheLinuxBuildsPixelsOnALargeChainedRun) {
    // Fault guarded: the two builds' networks rounding apart over many tiles and two chained networks, which a
    // one-tile fixture does not show (two OpenCV versions once put 3 of 6.9 million values 2 levels apart here).
    const std::string in = dir + "/photo.png";
    ASSERT_TRUE(cv::imwrite(in, photo_like(960, 600)));
    std::vector<std::string> args = {
        "-i", in, "-j", "2", "-m", "noise_scale", "--noise_level", "2", "--scale_ratio", "2", "--device", "cpu", "-o"};
    std::vector<std::string> linux_args = args, windows_args = args;
    linux_args.push_back(dir + "/linux.png");
    windows_args.push_back(dir + "/windows.png");
    ASSERT_EQ(run_program(UPSCALER_EXE, linux_args, &out, &err, nullptr), 0) << err;
    ASSERT_EQ(run_windows(windows_args), 0) << err;
    const cv::Mat linux = cv::imread(dir + "/linux.png", cv::IMREAD_UNCHANGED);
    const cv::Mat windows = cv::imread(dir + "/windows.png", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(linux.size(), cv::Size(1920, 1200));
    ASSERT_EQ(linux.size(), windows.size());
    EXPECT_LE(cv::norm(linux, windows, cv::NORM_INF), 1.0);
}

TEST_F(WindowsBuild, ReadsAndWritesUnicodeNames) {
    // Fault guarded: a narrow (code page) file call: the name reaches the program as UTF-16 and only
    // wide calls find the file.
    const std::string name = dir + "/\xE7\x8C\xAB \xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\x90\xB1.png";
    ASSERT_TRUE(cv::imwrite(name, photo_like(40, 30)));
    const std::string output = dir + "/\xE7\x8C\xAB \xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\x90\xB1 x2.png";
    ASSERT_EQ(run_windows({"-i", name, "-m", "scale", "--scale_ratio", "2", "-o", output}), 0) << err;
    EXPECT_EQ(cv::imread(output).size(), cv::Size(80, 60));
    EXPECT_EQ(list_dir(dir).size(), 2u) << "a temporary file was left";
    // A failure names the file as given, in UTF-8.
    EXPECT_EQ(run_windows({"-i", dir + "/\xE7\x8C\xAB.png", "-m", "scale", "--scale_ratio", "2", "-o", output}), 1);
    EXPECT_NE(err.find(dir + "/\xE7\x8C\xAB.png: "), std::string::npos) << err;
}

TEST_F(WindowsBuild, DeviceNamesAreRefusedWithTheirReason) {
    // Faults guarded: -o ...\CON.png failing with "Input/output error" and COM1.png with "Permission denied" (the
    // system opened the console or the port); a device read as the input, or waited on. Windows keeps these names
    // in every folder, with any extension, in any case, with trailing dots and blanks.
    const std::string in = dir + "/in.png";
    ASSERT_TRUE(cv::imwrite(in, photo_like(20, 10)));
    const std::string reserved =
        ": the name is a device name reserved by Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension)\n";
    for (const char* name : {"CON.png", "COM1.png", "nul", "Lpt9.txt.png", "aux.png. ", "prn .png"}) {
        const std::string output = dir + "/" + name;
        EXPECT_EQ(run_windows({"-i", in, "-m", "scale", "--scale_ratio", "2", "-o", output}), 1) << name;
        EXPECT_EQ(err, "failure: cannot-write\nmirelo-converter: " + output + reserved) << name;
    }
    for (const char* name : {"NUL", "con.jpg"}) {
        EXPECT_EQ(run_windows({"-i", name, "-m", "scale", "--scale_ratio", "2", "-o", dir + "/out.png"}), 1) << name;
        EXPECT_EQ(err, std::string("failure: not-picture\nmirelo-converter: ") + name +
                           ": not a file but a device name reserved by Windows\n")
            << name;
    }
    // Names that only begin like one are files.
    for (const char* name : {"CONSOLE.png", "COM10.png", "nul_x.png"}) {
        EXPECT_EQ(run_windows({"-i", in, "-m", "scale", "--scale_ratio", "2", "-o", dir + "/" + name}), 0)
            << name << ": " << err;
    }
    EXPECT_EQ(list_dir(dir).size(), 4u) << "a temporary file was left";
}

TEST_F(WindowsBuild, ConvertsInAFolderOnlyTheExtendedFormReaches) {
    // Fault guarded: the up-scaler handing a long path to the system in the plain form, which stops at 260 units on a
    // Windows without the long-path setting. Wine takes long plain paths, so the folders here end in a dot, which the
    // plain form drops and the extended form keeps: a plain call misses them under Wine as on Windows.
    std::string deep = dir;
    while (deep.size() < 320) deep += "/" + std::string(40, 'd') + ".";
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    ASSERT_TRUE(cv::imwrite(deep + "/in.png", photo_like(20, 10)));
    std::string windows = "Z:" + deep;
    for (char& ch : windows)
        if (ch == '/') ch = '\\';
    ASSERT_EQ(
        run_windows({"-i", windows + "\\in.png", "-m", "scale", "--scale_ratio", "2", "-o", windows + "\\out.png"}), 0)
        << err;
    EXPECT_EQ(cv::imread(deep + "/out.png").size(), cv::Size(40, 20));
    EXPECT_EQ(list_dir(deep).size(), 2u) << "a temporary file was left";
}

// A copy of the Windows up-scaler with its networks in a folder of its own, and beside it a broken OpenCL.dll
// (net/fake_opencl_driver.cpp): the first one LoadLibrary finds. Wine would take its own opencl.dll instead unless
// told to take the one found (WINEDLLOVERRIDES opencl=n), as Windows does.
struct PlantedDriver {
    std::string folder, exe, dll;

    PlantedDriver(const std::string& dir, const char* kind) : folder(dir + "/" + kind) {
        namespace fs = std::filesystem;
        const fs::path stage = fs::path(WINDOWS_UPSCALER_EXE).parent_path();
        fs::create_directories(folder + "/models");
        exe = folder + "/" + fs::path(WINDOWS_UPSCALER_EXE).filename().string();
        dll = folder + "/OpenCL.dll";
        fs::copy_file(WINDOWS_UPSCALER_EXE, exe);
        for (const fs::directory_entry& model : fs::directory_iterator(stage / "models"))
            fs::copy_file(model.path(), folder + "/models/" + model.path().filename().string());
        fs::copy_file(std::string(WINDOWS_FAKE_OPENCL "/") + kind + "/OpenCL.dll", dll);
    }
    // The DLL's path as the program sees it.
    std::string windows_dll() const {
        std::string path = "Z:" + dll;
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }
    int calls() const {
        if (!file_exists(folder + "/calls.txt")) return 0;
        const std::vector<unsigned char> trace = read_bytes(folder + "/calls.txt");
        return int(std::count(trace.begin(), trace.end(), '\n'));
    }
    void update() const {
        const struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
        utimes(dll.c_str(), times);
    }
};

TEST_F(WindowsBuild, ABrokenOpenClDllNeverTakesTheRunDown) {
    // Faults guarded: an OpenCL.dll whose clGetPlatformIDs faults making every run of 8 tiles or more with auto end in
    // an access violation, nothing naming OpenCL; one that hangs hanging the run for ever; the DLL loaded into the run
    // itself before a child found it sound; each run waiting on it again; a verdict kept after the DLL was replaced.
    struct Case {
        const char* kind;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"crash", " crashed (access violation) while it listed its devices\n"},
        {"hang", " did not answer within 5 s while it listed its devices\n"},
    };
    const char* overrides = std::getenv("WINEDLLOVERRIDES");
    const std::string saved = overrides != nullptr ? overrides : "";
    setenv("WINEDLLOVERRIDES", (saved.empty() ? "opencl=n" : saved + ";opencl=n").c_str(), 1);
    const std::string in = dir + "/in.png";
    ASSERT_TRUE(cv::imwrite(in, photo_like(820, 300)));  // 8 tiles
    const std::vector<std::string> mode = {"-i", in, "-m", "scale", "--scale_ratio", "2", "-j", "2", "--device"};
    auto with = [&](const char* device, const std::string& output) {
        std::vector<std::string> args = mode;
        args.insert(args.end(), {device, "-o", output});
        return args;
    };
    ASSERT_EQ(run_windows(with("cpu", dir + "/cpu.png")), 0) << err;
    const cv::Mat cpu = cv::imread(dir + "/cpu.png", cv::IMREAD_UNCHANGED);
    const std::string kept = " (found by an earlier run; probed again once the driver changes)";
    for (const Case& c : cases) {
        const PlantedDriver driver(dir, c.kind);
        std::vector<std::string> args = with("auto", driver.folder + "/auto.png");
        args.insert(args.begin(), driver.exe);
        ASSERT_EQ(run_program(WINE_LOADER, args, &out, &err, nullptr), 0) << c.kind << ": " << err;
        EXPECT_TRUE(has_text(err, "device: processor, ") &&
                    has_text(err, "; OpenCL is not used: the OpenCL driver " + driver.windows_dll() + c.says))
            << c.kind << ": " << err;
        EXPECT_EQ(cv::norm(cpu, cv::imread(driver.folder + "/auto.png", cv::IMREAD_UNCHANGED), cv::NORM_INF), 0.0)
            << c.kind;
        EXPECT_EQ(driver.calls(), 1) << c.kind << ": the DLL was not probed once, in a child";

        args = with("gpu", driver.folder + "/gpu.png");
        args.insert(args.begin(), driver.exe);
        EXPECT_EQ(run_program(WINE_LOADER, args, &out, &err, nullptr), 1) << c.kind << ": " << err;
        const std::string says(c.says, std::strlen(c.says) - 1);
        EXPECT_TRUE(
            has_text(err, "mirelo-converter: --device gpu: the OpenCL driver " + driver.windows_dll() + says + kept))
            << c.kind << ": " << err;
        EXPECT_EQ(driver.calls(), 1) << c.kind << ": the second run did not keep to the first one's verdict";
        EXPECT_FALSE(file_exists(driver.folder + "/gpu.png")) << c.kind;

        driver.update();
        EXPECT_EQ(run_program(WINE_LOADER, args, &out, &err, nullptr), 1) << c.kind << ": " << err;
        EXPECT_TRUE(has_text(err, says) && !has_text(err, kept)) << c.kind << ": " << err;
        EXPECT_EQ(driver.calls(), 2) << c.kind << ": the replaced DLL was not probed again";
    }
    if (overrides != nullptr)
        setenv("WINEDLLOVERRIDES", saved.c_str(), 1);
    else
        unsetenv("WINEDLLOVERRIDES");
}

}  // namespace
