// Writes PNG files that appear whole or not at all, replacing any file there, row band by band.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace cv { class Mat; }

struct PngWriter;

// What the file carries besides the pixels; empty parts are left out. A profile that does not fit
// the picture (a CMYK profile, grey for colour) is left out too, with no error.
struct PngExtras {
  std::vector<unsigned char> icc;   // ICC colour profile, as an iCCP chunk
  std::vector<unsigned char> exif;  // EXIF block (TIFF structure), as an eXIf chunk
};

// Starts a PNG of width x height with 1 to 4 channels (grey, grey+alpha, BGR, BGRA in the
// library's order) and 8 or 16 bits a sample, written to a hidden temporary file beside path
// (upscaler_temp_path: FOLDER/.NAME.PID.part, PID this process's id).
// Returns null with *reason saying why.
std::unique_ptr<PngWriter, void (*)(PngWriter*)> png_begin(const std::string& path, int width, int height,
                                                            int channels, int depth, std::string* reason,
                                                            const PngExtras& extras = PngExtras());

// Appends rows (same width, channel count and depth as begun). Returns 0, or -1 with *reason.
int png_write_rows(PngWriter* writer, const cv::Mat& rows, std::string* reason);

// After the last row: completes the file, flushes it to the disk and puts it in place as path
// (put_result_in_place: a file that appeared at path during the run is kept, the result numbered).
// Returns 0, or -1 with *reason. A writer dropped without finishing removes its temporary file.
int png_finish(PngWriter* writer, std::string* reason);

// The whole image at once; on failure nothing new is left at or beside path.
int write_png_atomic(const std::string& path, const cv::Mat& image, std::string* reason);
