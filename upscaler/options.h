// The up-scaler's command line: what to read, how to convert it and where to write the picture.
#pragma once

#include <string>
#include <vector>

#include "upscaler/image/output_format.h"

enum UpscaleMode { upscale_mode_none, upscale_mode_noise, upscale_mode_scale, upscale_mode_noise_scale };

// cnn: the trained networks; lanczos: the resampler and non-local means they replaced.
enum UpscaleMethod { method_cnn, method_lanczos };

// Where the networks run: auto takes a GPU only where it checks out and is faster; gpu insists on an OpenCL device.
enum DeviceChoice { device_auto, device_cpu, device_gpu };

struct UpscaleOptions {
    std::string input;
    std::string output;
    UpscaleMode mode = upscale_mode_none;
    int threads = 0;      // 0: the library's own choice
    double ratio = 0.0;   // 0: not given
    int noise_level = 0;  // 0: not given
    UpscaleMethod method = method_cnn;
    DeviceChoice device = device_auto;
    OutputFormat format = format_unknown;  // as output's name asks; unknown is refused before the output is touched
    int quality = 0;                       // JPEG or WebP, 1 to 100; 0: not given
    bool help = false;
    bool version = false;
};

// Exit statuses shared by the whole program.
enum { status_ok = 0, status_failed = 1, status_usage = 2 };

// Reads args (without the program name). Returns status_ok for a usable line or a request for help or the version,
// status_usage with *error naming the fault otherwise. An output name of no known format is not a fault here: it is
// refused once what stands at the output has been looked at (output_format_problem).
int parse_options(const std::vector<std::string>& args, UpscaleOptions* out, std::string* error);

bool mode_denoises(UpscaleMode mode);
bool mode_resizes(UpscaleMode mode);

// Why the output's name gives no format to write, in words; "" when it gives one.
std::string output_format_problem(const UpscaleOptions& o);

bool writes_standard_output(const UpscaleOptions& o);

const char* usage_text();

// "mirelo-converter VERSION", ended by a line feed.
const char* version_text();
