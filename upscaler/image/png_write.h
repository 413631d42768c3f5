// Writes PNG pictures row band by row band into an output sink.
#pragma once

#include <memory>
#include <string>

#include "upscaler/image/output_sink.h"
#include "upscaler/image/picture_extras.h"

namespace cv {
class Mat;
}

struct PngWriter;
using PngWriterPtr = std::unique_ptr<PngWriter, void (*)(PngWriter*)>;

// Starts a PNG of width x height with 1 to 4 channels (grey, grey+alpha, BGR, BGRA in the library's order) and 8 or
// 16 bits a sample, its bytes going to sink (which must outlive the writer). The profile is an iCCP chunk, the EXIF
// block an eXIf chunk. Returns null with *reason saying why.
PngWriterPtr png_begin(OutputSink* sink, int width, int height, int channels, int depth, std::string* reason,
                       const PictureExtras& extras = PictureExtras());

// Appends rows (same width, channel count and depth as begun). Returns 0, or -1 with *reason.
int png_write_rows(PngWriter* writer, const cv::Mat& rows, std::string* reason);

// After the last row: writes the PNG's end to the sink, which the caller then finishes. Returns 0, or -1 with *reason.
int png_finish(PngWriter* writer, std::string* reason);

// The whole image at once into a file that appears whole or not at all; on failure nothing new is left at or
// beside path.
int write_png_atomic(const std::string& path, const cv::Mat& image, std::string* reason);
