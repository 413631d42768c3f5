// Writes the output picture in the format its name asks for, row band by row band, into a file that appears whole
// or not at all (replacing any file there), or onto the standard output.
#pragma once

#include <memory>
#include <string>

#include "upscaler/image/output_format.h"
#include "upscaler/image/picture_extras.h"

namespace cv {
class Mat;
}

struct ImageWriter;
using ImageWriterPtr = std::unique_ptr<ImageWriter, void (*)(ImageWriter*)>;

// "" when a picture of width x height can be stored in the format; otherwise why not, in words.
std::string format_size_problem(OutputFormat format, int width, int height);

// Starts the picture at path (standard_output_name: the standard output, claimed before) in format, from rows of 1
// to 4 channels (grey, grey+alpha, BGR, BGRA in the library's order) of 8 or 16 bits a sample. Quality is JPEG's or
// WebP's, 1 to 100; 0 where none was asked for: JPEG's 95, a lossless WebP. A file is written as a hidden
// temporary file beside path first (upscaler_temp_path). Returns null with *reason saying why.
ImageWriterPtr image_begin(const std::string& path, OutputFormat format, int quality, int width, int height,
                           int channels, int depth, const PictureExtras& extras, std::string* reason);

// Appends rows (same width, channel count and depth as begun). Returns 0, or -1 with *reason.
int image_write_rows(ImageWriter* writer, const cv::Mat& rows, std::string* reason);

// After the last row: completes the picture and puts it in place (a file is flushed to the disk and renamed over
// path). Returns 0, or -1 with *reason. A writer dropped unfinished leaves nothing at or beside path.
int image_finish(ImageWriter* writer, std::string* reason);
