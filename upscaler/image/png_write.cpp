// Writes PNG pictures row band by row band into an output sink.
//
// Rows go through libpng straight into the sink, so the whole picture is never held in memory.
#include "upscaler/image/png_write.h"

#include <png.h>
#include <zlib.h>

#include <climits>
#include <csetjmp>
#include <cstdio>

#include <opencv2/core.hpp>

#include "upscaler/image/row_layout.h"

// Encodes pictures as PNG through libpng, whose output callback hands the bytes to the sink as
// they are produced. png_begin checks the shape and writes the header, png_write_rows takes bands
// from top to bottom, and png_finish ends the stream once the rows are complete; write_png_atomic
// runs that sequence and then finishes the sink. They share one PngWriter, which is also the
// pointer libpng gives back to the callbacks. A libpng error jumps to the setjmp of the helper in
// progress, which returns -1, and the public function copies the kept text into *reason.
struct PngWriter {
    OutputSink* sink = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    RowLayout layout;
    std::string write_failure;  // the sink's reason when it refused bytes
    char message[200] = {};     // libpng's own words otherwise
};

namespace {

// libpng requires that an error handler never return. The text is copied first, cut to 199
// characters.
void on_png_error(png_structp png, png_const_charp message) {
    PngWriter* w = static_cast<PngWriter*>(png_get_error_ptr(png));
    std::snprintf(w->message, sizeof w->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void on_png_write(png_structp png, png_bytep data, png_size_t size) {
    PngWriter* w = static_cast<PngWriter*>(png_get_io_ptr(png));
    // The sink's reason is stored before the jump, so failure_text can prefer it to the bare
    // "write failed".
    if (sink_write(w->sink, data, size, &w->write_failure) != 0) png_error(png, "write failed");
}

// With a null flush function libpng would use its own, which treats the io pointer as a FILE*.
void on_png_flush(png_structp) {}

std::string failure_text(const PngWriter* w) {
    if (!w->write_failure.empty()) return w->write_failure;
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

// Must run before png_write_info, which writes these chunks ahead of the pixels.
void set_extras(PngWriter* w, const PictureExtras& extras) {
    // libpng checks the profile against the picture; one that does not fit is dropped with a warning.
    png_set_benign_errors(w->png, 1);
    if (!extras.icc.empty())
        png_set_iCCP(w->png, w->info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, extras.icc.data(),
                     png_uint_32(extras.icc.size()));
    if (!extras.exif.empty())
        png_set_eXIf_1(w->png, w->info, png_uint_32(extras.exif.size()), const_cast<png_bytep>(extras.exif.data()));
}

// The functions that call into libpng hold only plain locals: its errors come back by longjmp.
int start_png(PngWriter* w, const PictureExtras& extras) {
    // Each helper sets its own jump point, because one set in a function that has returned can no
    // longer be jumped to.
    if (setjmp(png_jmpbuf(w->png))) return -1;
    png_set_write_fn(w->png, w, on_png_write, on_png_flush);
    const RowLayout& l = w->layout;
    png_set_IHDR(w->png, w->info, png_uint_32(l.width), png_uint_32(l.height), l.depth, colour_type_of(l.channels),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    set_extras(w, extras);
    // Fast settings: the sub filter and run-length zlib, as the library's own PNG writer uses.
    png_set_filter(w->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(w->png, Z_BEST_SPEED);
    png_set_compression_strategy(w->png, Z_RLE);
    png_write_info(w->png, w->info);
    if (l.channels >= 3) png_set_bgr(w->png);
    // PNG stores the high byte first: 1000 (0x03E8) lies in memory as E8 03 and is written as 03
    // E8.
    if (l.depth == 16) png_set_swap(w->png);  // samples in memory are little-endian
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
    // Also reached from a failed png_begin, when info may still be null. The sink is left to its
    // owner.
    if (w->png != nullptr) png_destroy_write_struct(&w->png, w->info != nullptr ? &w->info : nullptr);
    delete w;
}

}  // namespace

PngWriterPtr png_begin(OutputSink* sink, int width, int height, int channels, int depth, std::string* reason,
                       const PictureExtras& extras) {
    PngWriterPtr w(new PngWriter, drop_writer);
    w->layout = {width, height, channels, depth, 0};
    if (!layout_is_writable(w->layout, INT_MAX)) {
        *reason = "the image cannot be stored as PNG";
        return {nullptr, drop_writer};
    }
    // Needed before start_png, which already sends header bytes through on_png_write.
    w->sink = sink;
    w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, w.get(), on_png_error, on_png_warning);
    if (w->png != nullptr) w->info = png_create_info_struct(w->png);
    if (w->info == nullptr || start_png(w.get(), extras) != 0) {
        *reason = w->info == nullptr ? "not enough memory" : failure_text(w.get());
        return {nullptr, drop_writer};
    }
    return w;
}

int png_write_rows(PngWriter* w, const cv::Mat& rows, std::string* reason) {
    // png_write_row gets only a pointer and reads as many bytes as the header implies, so a
    // narrower band would be read past its end.
    if (!rows_fit(w->layout, rows)) {
        *reason = "internal error: rows do not fit the PNG";
        return -1;
    }
    for (int y = 0; y < rows.rows; ++y) {
        if (write_png_row(w, rows.ptr<unsigned char>(y)) != 0) {
            *reason = failure_text(w);
            return -1;
        }
    }
    // Counted only after the whole band succeeded: with height 10 and bands of 4, a failure in the
    // second leaves 4, and png_finish refuses.
    w->layout.rows_done += rows.rows;
    return 0;
}

int png_finish(PngWriter* w, std::string* reason) {
    if (w->layout.rows_done != w->layout.height) {
        *reason = "internal error: PNG rows missing";
        return -1;
    }
    if (end_png(w) != 0) {
        *reason = failure_text(w);
        return -1;
    }
    return 0;
}

int write_png_atomic(const std::string& path, const cv::Mat& image, std::string* reason) {
    // Signed 16-bit samples would otherwise pass as depth 16, with -1 stored as 65535. Refusing
    // here also comes before any temporary file exists.
    if (image.depth() != CV_8U && image.depth() != CV_16U) {
        *reason = "the image cannot be stored as PNG";
        return -1;
    }
    // Declared before the writer, so it is destroyed after it; an early return drops it
    // unfinished.
    OutputSinkPtr sink = sink_open(path, reason);
    if (!sink) return -1;
    auto w = png_begin(sink.get(), image.cols, image.rows, image.channels(), image.depth() == CV_8U ? 8 : 16, reason);
    if (!w) return -1;
    if (png_write_rows(w.get(), image, reason) != 0 || png_finish(w.get(), reason) != 0) return -1;
    return sink_finish(sink.get(), reason);
}
