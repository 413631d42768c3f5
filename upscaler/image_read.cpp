// Reads an input image whole, turned upright by its EXIF orientation, as 8 or 16 bits a sample.
//
// The library's "unchanged" read keeps alpha and 16-bit samples but ignores EXIF orientation,
// so the orientation is read and applied here.
#include "upscaler/image_read.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "upscaler/exif_orientation.h"
#include "upscaler/files.h"
#include "upscaler/jpeg_check.h"
#include "upscaler/quiet_stderr.h"

namespace {

// The file's bytes, read through the system's own calls (wide ones on Windows, where the
// library's reader takes only narrow names); missing files, folders and unreadable files get
// the system's own words before the decoder, which only says "no image", sees them.
int read_file(const std::string& path, std::vector<unsigned char>* bytes, std::string* reason) {
  if (file_read_all(path, bytes) != 0) {
    *reason = std::strerror(errno);
    return -1;
  }
  if (!bytes->empty()) return 0;
  *reason = "the file is empty";
  return -1;
}

// PNG can hold only 8 or 16 bits a sample; other depths (float or signed TIFF) become 16 bits.
int to_png_depth(cv::Mat* image, std::string* reason) {
  const int depth = image->depth();
  if (depth == CV_8U || depth == CV_16U) return 0;
  if (depth == CV_32F || depth == CV_64F) {
    image->convertTo(*image, CV_MAKETYPE(CV_16U, image->channels()), 65535.0);
    return 0;
  }
  *reason = "signed integer samples are not supported";
  return -1;
}

}  // namespace

int read_image(const std::string& path, cv::Mat* image, std::string* reason) {
  std::vector<unsigned char> bytes;
  if (read_file(path, &bytes, reason) != 0) return -1;
  if (looks_like_jpeg(path) && check_jpeg_whole(path, reason) != 0) return -1;
  cv::Mat m;
  // Codec libraries print their own complaints about damaged data; ours is the one line.
  const int saved = quiet_stderr_begin();
  try {
    m = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    m.release();
  }
  quiet_stderr_end(saved);
  std::vector<unsigned char>().swap(bytes);
  if (m.empty()) {
    *reason = "not a readable JPEG, PNG, WebP, BMP or TIFF image";
    return -1;
  }
  if (m.channels() > 4) {
    *reason = "images of more than 4 channels are not supported";
    return -1;
  }
  try {
    if (to_png_depth(&m, reason) != 0) return -1;
  } catch (const cv::Exception&) {
    *reason = "not enough memory";
    return -1;
  }
  if (apply_exif_orientation(&m, exif_orientation_of_file(path.c_str())) != 0) {
    *reason = "not enough memory";
    return -1;
  }
  *image = m;
  return 0;
}
