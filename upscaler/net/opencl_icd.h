// The files of the OpenCL drivers an ICD loader (ocl-icd, or Khronos' loader on Linux) would open, by its own rules,
// for the driver's identity (system/opencl_driver.h).
#pragma once

#include <string>
#include <vector>

#include "upscaler/system/opencl_driver.h"

// Adds the loader library itself (the first of loader_names found, as dlopen would look for each), every vendor
// file (OCL_ICD_VENDORS, else /etc/OpenCL/vendors/*.icd) with the library it names, and the libraries
// OCL_ICD_FILENAMES lists. root goes before every absolute path: "" on Linux, "Z:" for the host's files under Wine.
void add_icd_files(const std::string& root, const std::vector<std::string>& loader_names, DriverFiles* files);

// Adds "LABEL PATH SIZE TIME" for a library as a loader finds it: a name holding one of separators is a path, taken
// as it is (root before it when it starts with '/'); a bare name is looked for in each of folders in turn, root
// before each. "LABEL NAME not found" when it is nowhere.
void add_found_library(const std::string& label, const std::string& name, const std::string& root,
                       const std::vector<std::string>& folders, const char* separators, DriverFiles* files);
