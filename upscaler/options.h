// The up-scaler's command line: what to read, how to convert it and where to write the PNG.
#pragma once

#include <string>
#include <vector>

enum UpscaleMode { MODE_NONE, MODE_NOISE, MODE_SCALE, MODE_NOISE_SCALE };

// cnn: the trained networks; lanczos: the resampler and non-local means they replaced.
enum UpscaleMethod { METHOD_CNN, METHOD_LANCZOS };

// Where the networks run: auto takes a GPU only where it checks out and is faster; gpu insists on an OpenCL device.
enum DeviceChoice { DEVICE_AUTO, DEVICE_CPU, DEVICE_GPU };

struct UpscaleOptions {
  std::string input;
  std::string output;
  UpscaleMode mode = MODE_NONE;
  int threads = 0;        // 0: the library's own choice
  double ratio = 0.0;     // 0: not given
  int noise_level = 0;    // 0: not given
  UpscaleMethod method = METHOD_CNN;
  DeviceChoice device = DEVICE_AUTO;
  bool help = false;
};

// Exit statuses shared by the whole program.
enum { STATUS_OK = 0, STATUS_FAILED = 1, STATUS_USAGE = 2 };

// Reads args (without the program name). Returns STATUS_OK for a usable line or a request for help,
// STATUS_USAGE with *error naming the fault otherwise.
int parse_options(const std::vector<std::string>& args, UpscaleOptions* out, std::string* error);

bool mode_denoises(UpscaleMode mode);
bool mode_resizes(UpscaleMode mode);

const char* usage_text();
