// What identifies the OpenCL driver on Linux: the ICD loader's files (net/opencl_icd.cpp), stamped by stat.
#include "upscaler/system/opencl_driver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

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

std::string file_stamp_words(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}
