// What identifies the OpenCL driver a run would load, read from the files themselves without loading any of them:
// a verdict on the driver holds until one of them changes. One implementation per system.
#pragma once

#include <string>
#include <vector>

struct DriverFiles {
    std::string key;                 // a line a file (its path, size and time) or a setting that picks one
    std::vector<std::string> names;  // the driver's libraries, for messages
};

// Linux: the ICD loader OpenCV would open and, from its vendor files, the drivers it would open in turn (see
// net/opencl_icd.h). Windows: the OpenCL.dll LoadLibrary would find, the drivers the Khronos loader lists in the
// registry, and under Wine the host's ICD files, which Wine's own opencl.dll hands OpenCL to.
DriverFiles opencl_driver_files();

// "SIZE TIME" of the file at path, links followed, TIME to the nanosecond where the system keeps it, as each system
// writes it; "" when there is no such file.
std::string file_stamp_words(const std::string& path);
