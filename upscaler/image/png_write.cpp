// Writes PNG files that appear whole or not at all, replacing any file there, row band by band.
//
// Rows go through libpng straight into a hidden temporary file in the target's folder, so the
// whole picture is never held in memory; the file is flushed to the disk and renamed over the
// target: rename within one file system is atomic, so readers see the old file or the new one,
// never a part. Every write is checked, so a full disk does not pass for success. A signal that
// stops the program while rows are written removes the temporary file (temp_cleanup); after a
// kill the front end removes it, finding it by its name, which follows from the target's path
// and the process id (temp_name.h).
#include "upscaler/image/png_write.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

#include "upscaler/system/files.h"
#include "upscaler/output_place.h"
#include "upscaler/system/temp_cleanup.h"
#include "upscaler/temp_file.h"
#include "upscaler/temp_name.h"

struct PngWriter {
  std::string path, temp;
  int fd = -1;
  png_structp png = nullptr;
  png_infop info = nullptr;
  int width = 0, height = 0, channels = 0, depth = 0;
  int rows_done = 0;
  int write_errno = 0;      // set when the file system refused a write
  char message[200] = {};   // libpng's own words otherwise
  bool finished = false;
};

namespace {

void on_png_error(png_structp png, png_const_charp message) {
  PngWriter* w = static_cast<PngWriter*>(png_get_error_ptr(png));
  std::snprintf(w->message, sizeof w->message, "%s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void on_png_write(png_structp png, png_bytep data, png_size_t size) {
  PngWriter* w = static_cast<PngWriter*>(png_get_io_ptr(png));
  if (file_write_all(w->fd, data, size) != 0) {
    w->write_errno = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

void on_png_flush(png_structp) {}

std::string failure_text(const PngWriter* w) {
  if (w->write_errno != 0) return std::strerror(w->write_errno);
  return w->message[0] != '\0' ? std::string("PNG encoder: ") + w->message : "the PNG encoder failed";
}

int colour_type_of(int channels) {
  switch (channels) {
    case 1: return PNG_COLOR_TYPE_GRAY;
    case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3: return PNG_COLOR_TYPE_RGB;
    default: return PNG_COLOR_TYPE_RGB_ALPHA;
  }
}

void set_extras(PngWriter* w, const PngExtras& extras) {
  // libpng checks the profile against the picture; one that does not fit is dropped with a warning.
  png_set_benign_errors(w->png, 1);
  if (!extras.icc.empty())
    png_set_iCCP(w->png, w->info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, extras.icc.data(),
                 png_uint_32(extras.icc.size()));
  if (!extras.exif.empty())
    png_set_eXIf_1(w->png, w->info, png_uint_32(extras.exif.size()), const_cast<png_bytep>(extras.exif.data()));
}

// The functions that call into libpng hold only plain locals: its errors come back by longjmp.
int start_png(PngWriter* w, const PngExtras& extras) {
  if (setjmp(png_jmpbuf(w->png))) return -1;
  png_set_write_fn(w->png, w, on_png_write, on_png_flush);
  png_set_IHDR(w->png, w->info, png_uint_32(w->width), png_uint_32(w->height), w->depth, colour_type_of(w->channels),
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  set_extras(w, extras);
  // Fast settings: the sub filter and run-length zlib, as the library's own PNG writer uses.
  png_set_filter(w->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(w->png, Z_BEST_SPEED);
  png_set_compression_strategy(w->png, Z_RLE);
  png_write_info(w->png, w->info);
  if (w->channels >= 3) png_set_bgr(w->png);
  if (w->depth == 16) png_set_swap(w->png);  // samples in memory are little-endian
  return 0;
}

int write_png_row(PngWriter* w, const unsigned char* row) {
  if (setjmp(png_jmpbuf(w->png))) return -1;
  png_write_row(w->png, row);
  return 0;
}

int end_png(PngWriter* w) {
  if (setjmp(png_jmpbuf(w->png))) return -1;
  png_write_end(w->png, nullptr);
  return 0;
}

void drop_writer(PngWriter* w) {
  if (w == nullptr) return;
  if (w->png != nullptr) png_destroy_write_struct(&w->png, w->info != nullptr ? &w->info : nullptr);
  if (w->fd >= 0) file_close(w->fd);
  if (!w->finished && !w->temp.empty()) file_remove(w->temp);
  temp_cleanup_disarm();
  delete w;
}

}  // namespace

std::unique_ptr<PngWriter, void (*)(PngWriter*)> png_begin(const std::string& path, int width, int height,
                                                            int channels, int depth, std::string* reason,
                                                            const PngExtras& extras) {
  std::unique_ptr<PngWriter, void (*)(PngWriter*)> w(new PngWriter, drop_writer);
  if (width <= 0 || height <= 0 || channels < 1 || channels > 4 || (depth != 8 && depth != 16)) {
    *reason = "the image cannot be stored as PNG";
    return {nullptr, drop_writer};
  }
  w->path = path;
  w->width = width;
  w->height = height;
  w->channels = channels;
  w->depth = depth;
  w->fd = create_temp_file(path);
  if (w->fd < 0) {
    *reason = std::strerror(errno);
    return {nullptr, drop_writer};
  }
  w->temp = upscaler_temp_path(path, current_process_id());
  w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, w.get(), on_png_error, on_png_warning);
  if (w->png != nullptr) w->info = png_create_info_struct(w->png);
  if (w->info == nullptr || start_png(w.get(), extras) != 0) {
    *reason = w->info == nullptr ? "not enough memory" : failure_text(w.get());
    return {nullptr, drop_writer};
  }
  return w;
}

int png_write_rows(PngWriter* w, const cv::Mat& rows, std::string* reason) {
  if (rows.cols != w->width || rows.channels() != w->channels || rows.elemSize1() * 8 != size_t(w->depth) ||
      w->rows_done + rows.rows > w->height) {
    *reason = "internal error: rows do not fit the PNG";
    return -1;
  }
  for (int y = 0; y < rows.rows; ++y) {
    if (write_png_row(w, rows.ptr<unsigned char>(y)) != 0) {
      *reason = failure_text(w);
      return -1;
    }
  }
  w->rows_done += rows.rows;
  return 0;
}

int png_finish(PngWriter* w, std::string* reason) {
  if (w->rows_done != w->height) {
    *reason = "internal error: PNG rows missing";
    return -1;
  }
  if (end_png(w) != 0) {
    *reason = failure_text(w);
    return -1;
  }
  const int fd = w->fd;
  w->fd = -1;
  // Checked again at the last moment: a device or pipe put there while the picture was made is never replaced.
  const std::string in_the_way = output_kind_problem(w->path);
  if (!in_the_way.empty()) {
    file_close(fd);
    *reason = in_the_way;
    return -1;
  }
  if (file_sync_close(fd) != 0) {
    *reason = std::strerror(errno);
    return -1;
  }
  if (put_result_in_place(w->temp, w->path, reason) != 0) return -1;
  w->finished = true;
  temp_cleanup_disarm();
  return 0;
}

int write_png_atomic(const std::string& path, const cv::Mat& image, std::string* reason) {
  if (image.depth() != CV_8U && image.depth() != CV_16U) {
    *reason = "the image cannot be stored as PNG";
    return -1;
  }
  auto w = png_begin(path, image.cols, image.rows, image.channels(), image.depth() == CV_8U ? 8 : 16, reason);
  if (!w) return -1;
  if (png_write_rows(w.get(), image, reason) != 0) return -1;
  return png_finish(w.get(), reason);
}
