// Writes WebP pictures into an output sink: rows are gathered, then the whole picture is encoded.
#pragma once

#include <memory>
#include <string>

#include "upscaler/image/output_sink.h"
#include "upscaler/image/picture_extras.h"

namespace cv {
class Mat;
}

struct WebpWriter;
using WebpWriterPtr = std::unique_ptr<WebpWriter, void (*)(WebpWriter*)>;

// The largest width or height a WebP can have.
inline constexpr int webp_largest_side = 16383;

// Starts a WebP of width x height from rows of 1 to 4 channels (grey, grey+alpha, BGR, BGRA in the library's order)
// of 8 or 16 bits a sample; its bytes go to sink (which must outlive the writer). Quality 0 makes it lossless, 1 to
// 100 lossy at that quality; alpha is kept either way. WebP holds 8-bit colour: grey becomes colour and 16-bit
// samples are rounded to 8 bits. The encoder takes the picture whole, so it is held in memory (4 bytes a pixel)
// until the last row. The profile goes in an ICCP chunk, the EXIF block in an EXIF chunk. Returns null with
// *reason saying why.
WebpWriterPtr webp_begin(OutputSink* sink, int width, int height, int channels, int depth, int quality,
                         std::string* reason, const PictureExtras& extras = PictureExtras());

// Appends rows (same width, channel count and depth as begun). Returns 0, or -1 with *reason.
int webp_write_rows(WebpWriter* writer, const cv::Mat& rows, std::string* reason);

// After the last row: encodes the picture and writes it to the sink, which the caller then finishes. Returns 0, or
// -1 with *reason.
int webp_finish(WebpWriter* writer, std::string* reason);
