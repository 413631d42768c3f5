// The up-scaler's whole run: options in, a PNG out, an exit status back.
#include "upscaler/upscaler.h"

#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

#include "upscaler/denoise.h"
#include "upscaler/image_read.h"
#include "upscaler/options.h"
#include "upscaler/png_write.h"
#include "upscaler/resize.h"

namespace {

int usage_error(const std::string& why) {
  std::fprintf(stderr, "mirelo-converter: %s\n%s", why.c_str(), usage_text());
  return STATUS_USAGE;
}

int file_error(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "mirelo-converter: %s: %s\n", path.c_str(), why.c_str());
  return STATUS_FAILED;
}

int convert(const UpscaleOptions& o) {
  cv::Mat image;
  std::string reason;
  if (read_image(o.input, &image, &reason) != 0) return file_error(o.input, reason);
  if (mode_denoises(o.mode) && denoise_image(&image, o.noise_level) != 0)
    return file_error(o.input, "noise removal failed (not enough memory?)");
  if (mode_resizes(o.mode)) {
    int width, height;
    if (scaled_size(image.cols, image.rows, o.ratio, &width, &height) != 0)
      return file_error(o.output, "the enlarged image would be too large");
    cv::Mat resized;
    if (resize_image(image, width, height, &resized) != 0)
      return file_error(o.input, "resizing failed (not enough memory?)");
    image = resized;  // the source is freed here, before the PNG is encoded
  }
  if (write_png_atomic(o.output, image, &reason) != 0) return file_error(o.output, reason);
  return STATUS_OK;
}

}  // namespace

int run_upscaler(int argc, char** argv) {
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  UpscaleOptions o;
  std::string error;
  if (parse_options(args, &o, &error) != STATUS_OK) return usage_error(error);
  if (o.help) {
    std::fputs(usage_text(), stdout);
    return STATUS_OK;
  }
  if (o.threads > 0) cv::setNumThreads(o.threads);
  return convert(o);
}
