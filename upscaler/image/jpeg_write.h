// Writes JPEG pictures row band by row band into an output sink.
#pragma once

#include <memory>
#include <string>

#include "upscaler/image/output_sink.h"
#include "upscaler/image/picture_extras.h"

namespace cv {
class Mat;
}

struct JpegWriter;
using JpegWriterPtr = std::unique_ptr<JpegWriter, void (*)(JpegWriter*)>;

// The largest width or height a JPEG can have.
inline constexpr int jpeg_largest_side = 65500;

// Starts a baseline JPEG of width x height at quality 1 to 100, from rows of 1 to 4 channels (grey, grey+alpha, BGR,
// BGRA in the library's order) of 8 or 16 bits a sample; its bytes go to sink (which must outlive the writer). JPEG
// holds 8-bit colour or grey without transparency: 16-bit samples are rounded to 8 bits, and transparent pixels are
// shown over white, as on a page. The profile goes in APP2 markers, the EXIF block in an APP1 marker. Returns null
// with *reason saying why.
JpegWriterPtr jpeg_begin(OutputSink* sink, int width, int height, int channels, int depth, int quality,
                         std::string* reason, const PictureExtras& extras = PictureExtras());

// Appends rows (same width, channel count and depth as begun). Returns 0, or -1 with *reason.
int jpeg_write_rows(JpegWriter* writer, const cv::Mat& rows, std::string* reason);

// After the last row: writes the JPEG's end to the sink, which the caller then finishes. Returns 0, or -1 with *reason.
int jpeg_finish(JpegWriter* writer, std::string* reason);
