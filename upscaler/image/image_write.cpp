// Writes the output picture in the format its name asks for: one encoder of the three, over one sink.
#include "upscaler/image/image_write.h"

#include "upscaler/image/jpeg_write.h"
#include "upscaler/image/output_sink.h"
#include "upscaler/image/png_write.h"
#include "upscaler/image/webp_write.h"

// The encoder is dropped before the sink it writes into.
struct ImageWriter {
    OutputFormat format = format_png;
    // The null deleters here and below are placeholders: unique_ptr does not call its deleter
    // while it holds null, and assigning a started sink or encoder brings the real one along.
    OutputSinkPtr sink{nullptr, nullptr};
    // At most one of the three encoders is set. Later calls choose by which pointer is held, not
    // by format.
    PngWriterPtr png{nullptr, nullptr};
    JpegWriterPtr jpeg{nullptr, nullptr};
    WebpWriterPtr webp{nullptr, nullptr};
};

namespace {

// Lies above the 90 from which the JPEG writer keeps colour at full resolution.
const int jpeg_default_quality = 95;

// Also serves a writer that failed half-way, since resetting a null pointer does nothing. The
// encoders go first because they were given a bare pointer to the sink.
void drop_writer(ImageWriter* w) {
    if (w == nullptr) return;
    w->png.reset();
    w->jpeg.reset();
    w->webp.reset();
    w->sink.reset();
    delete w;
}

bool start_encoder(ImageWriter* w, int quality, int width, int height, int channels, int depth,
                   const PictureExtras& extras, std::string* reason) {
    OutputSink* sink = w->sink.get();
    switch (w->format) {
        case format_jpeg:
            // 0 must be replaced here, as jpeg_begin refuses a quality below 1. WebP is handed the
            // 0 unchanged, and PNG takes no quality at all.
            w->jpeg = jpeg_begin(sink, width, height, channels, depth, quality != 0 ? quality : jpeg_default_quality,
                                 reason, extras);
            return bool(w->jpeg);
        case format_webp:
            w->webp = webp_begin(sink, width, height, channels, depth, quality, reason, extras);
            return bool(w->webp);
        case format_png: w->png = png_begin(sink, width, height, channels, depth, reason, extras); return bool(w->png);
        case format_unknown: break;
    }
    *reason = "internal error: no format to write";
    return false;
}

}  // namespace

// A largest of 0 means no limit is tested, as for PNG. With JPEG's 65500, a picture of 65500 x 100
// gives "", while 65501 x 100 gives the message: one side over is enough.
std::string format_size_problem(OutputFormat format, int width, int height) {
    int largest = 0;
    if (format == format_jpeg) largest = jpeg_largest_side;
    if (format == format_webp) largest = webp_largest_side;
    if (largest == 0 || (width <= largest && height <= largest)) return "";
    return "the result, " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, would be too large for " + output_format_words(format) + ", which holds at most " +
           std::to_string(largest) + " pixels a side (a PNG holds it)";
}

ImageWriterPtr image_begin(const std::string& path, OutputFormat format, int quality, int width, int height,
                           int channels, int depth, const PictureExtras& extras, std::string* reason) {
    ImageWriterPtr w(new ImageWriter, drop_writer);
    w->format = format;
    w->sink = sink_open(path, reason);
    // The sink must be open before an encoder can be given it. Whichever step fails has set
    // *reason, and leaving by this return drops w together with any sink already opened.
    if (!w->sink || !start_encoder(w.get(), quality, width, height, channels, depth, extras, reason))
        return {nullptr, drop_writer};
    return w;
}

// Needs a writer that image_begin returned: with neither JPEG nor WebP held, the PNG encoder is
// taken to be there.
int image_write_rows(ImageWriter* w, const cv::Mat& rows, std::string* reason) {
    if (w->jpeg) return jpeg_write_rows(w->jpeg.get(), rows, reason);
    if (w->webp) return webp_write_rows(w->webp.get(), rows, reason);
    return png_write_rows(w->png.get(), rows, reason);
}

int image_finish(ImageWriter* w, std::string* reason) {
    int status = 0;
    if (w->jpeg)
        status = jpeg_finish(w->jpeg.get(), reason);
    else if (w->webp)
        status = webp_finish(w->webp.get(), reason);
    else
        status = png_finish(w->png.get(), reason);
    // The encoder's finish sends its last bytes to the sink, so it has to come before sink_finish.
    // After a failure the sink is left unfinished, and an incomplete picture is never put in
    // place.
    if (status != 0) return -1;
    return sink_finish(w->sink.get(), reason);
}
