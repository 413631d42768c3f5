// The trained networks shipped in models/ beside the program: which file does what, and loading one.
#pragma once

#include <memory>
#include <string>

#include <opencv2/dnn.hpp>

// What a network does to a picture, by the job it is picked for.
enum ModelRole { role_x2, role_noise1, role_noise2, role_noise1_x2, role_noise2_x2 };

// The same network on the OpenCL device (net/device.h), and whether its first tile has been checked there.
struct DeviceNet {
    cv::dnn::Net net;
    bool checked = false;
};

struct NetModel {
    cv::dnn::Net net;                   // on the processor
    std::shared_ptr<DeviceNet> device;  // null while the processor does the work
    std::string path;
    int scale = 1;   // output pixels per input pixel along a side
    int tile = 0;    // the fixed input size, square, the file was exported for
    int margin = 0;  // input pixels on each side that the output does not cover
    // The network's output is the enlargement's scale x scale phases, 3 * scale * scale planes at the covered
    // input size, which the tiler interleaves itself, rather than the enlarged picture (3 planes).
    bool phase_planes = false;
};

// models/ in the folder that holds the running program (found through /proc/self/exe).
std::string models_folder();

// The file for a role, and whether one is in folder (joint noise+x2 networks are optional).
std::string model_file(ModelRole role);
bool model_shipped(const std::string& folder, ModelRole role);

// Loads and checks one network from folder: one trial run learns its margin. Returns 0, or -1
// with *reason; *path is the file either way.
int load_model(const std::string& folder, ModelRole role, NetModel* model, std::string* path, std::string* reason);
