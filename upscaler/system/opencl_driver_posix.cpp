// What identifies the OpenCL driver on Linux: the ICD loader's files (net/opencl_icd.cpp), stamped with their
// size and time.
#include "upscaler/system/opencl_driver.h"

#include <cstdlib>

#include "common/files.h"
#include "upscaler/net/opencl_icd.h"

DriverFiles opencl_driver_files() {
    DriverFiles files;
    // OpenCV opens OPENCV_OPENCL_RUNTIME, else libOpenCL.so and then libOpenCL.so.1 (core/src/opencl/runtime).
    const char* runtime = std::getenv("OPENCV_OPENCL_RUNTIME");
    add_icd_files("",
                  runtime != nullptr && runtime[0] != 0 ? std::vector<std::string>{runtime}
                                                        : std::vector<std::string>{"libOpenCL.so", "libOpenCL.so.1"},
                  &files);
    return files;
}

// The time as "SECONDS.NANOSECONDS" since 1970, the form the keys of kept verdicts hold.
std::string file_stamp_words(const std::string& path) {
    const PathFacts facts = path_facts(path);
    if (facts.kind != path_file) return "";
    return std::to_string(facts.size) + " " + std::to_string(facts.modified / 1000000000) + "." +
           std::to_string(facts.modified % 1000000000);
}
