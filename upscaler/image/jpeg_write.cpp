// Writes JPEG pictures row band by row band into an output sink, through libjpeg(-turbo).
//
// Baseline with the standard Huffman tables: optimised tables or progressive scans would make libjpeg hold the
// whole picture's coefficients, more memory than the picture itself. From quality 90 up colour is kept at full
// resolution (4:4:4), as image tools do; below it the two colour planes are halved each way (4:2:0).
#include "upscaler/image/jpeg_write.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <opencv2/core.hpp>

#include "upscaler/image/jpeg_exif.h"
#include "upscaler/image/row_layout.h"

struct JpegWriter {
    OutputSink* sink = nullptr;
    jpeg_compress_struct cinfo = {};
    jpeg_error_mgr errors = {};
    jpeg_destination_mgr destination = {};
    std::jmp_buf jump;
    bool created = false;
    RowLayout layout;
    std::vector<JOCTET> buffer = std::vector<JOCTET>(1 << 16);
    std::string write_failure;  // the sink's reason when it refused bytes
    char message[JMSG_LENGTH_MAX] = {};
};

namespace {

const size_t largest_marker_data = 65533;

JpegWriter* writer_of(j_common_ptr cinfo) { return static_cast<JpegWriter*>(cinfo->client_data); }

void on_jpeg_error(j_common_ptr cinfo) {
    JpegWriter* w = writer_of(cinfo);
    cinfo->err->format_message(cinfo, w->message);
    std::longjmp(w->jump, 1);
}

void on_jpeg_message(j_common_ptr, int) {}

void on_destination_start(j_compress_ptr cinfo) {
    JpegWriter* w = writer_of(j_common_ptr(cinfo));
    cinfo->dest->next_output_byte = w->buffer.data();
    cinfo->dest->free_in_buffer = w->buffer.size();
}

// A refused write ends the picture as libjpeg's own errors do.
void write_out(JpegWriter* w, size_t size) {
    if (size > 0 && sink_write(w->sink, w->buffer.data(), size, &w->write_failure) != 0) std::longjmp(w->jump, 1);
}

boolean on_destination_full(j_compress_ptr cinfo) {
    JpegWriter* w = writer_of(j_common_ptr(cinfo));
    write_out(w, w->buffer.size());
    on_destination_start(cinfo);
    return TRUE;
}

void on_destination_end(j_compress_ptr cinfo) {
    JpegWriter* w = writer_of(j_common_ptr(cinfo));
    write_out(w, w->buffer.size() - cinfo->dest->free_in_buffer);
}

std::string failure_text(const JpegWriter* w) {
    if (!w->write_failure.empty()) return w->write_failure;
    return w->message[0] != '\0' ? std::string("JPEG encoder: ") + w->message : "the JPEG encoder failed";
}

void write_extras(JpegWriter* w, const PictureExtras& extras) {
    const bool colour = w->layout.channels >= 3;
    // Byte by byte, so that nothing here needs destroying should libjpeg's error jump pass over it.
    if (!extras.exif.empty() && sizeof jpeg_exif_signature + extras.exif.size() <= largest_marker_data) {
        jpeg_write_m_header(&w->cinfo, jpeg_exif_marker, unsigned(sizeof jpeg_exif_signature + extras.exif.size()));
        for (JOCTET b : jpeg_exif_signature) jpeg_write_m_byte(&w->cinfo, b);
        for (unsigned char b : extras.exif) jpeg_write_m_byte(&w->cinfo, b);
    }
    if (icc_fits(extras.icc, colour)) jpeg_write_icc_profile(&w->cinfo, extras.icc.data(), unsigned(extras.icc.size()));
}

// The functions that call into libjpeg hold only plain locals: its errors come back by longjmp.
int start_jpeg(JpegWriter* w, int quality, const PictureExtras& extras) {
    if (setjmp(w->jump)) return -1;
    jpeg_create_compress(&w->cinfo);
    w->created = true;
    w->cinfo.dest = &w->destination;
    w->cinfo.image_width = JDIMENSION(w->layout.width);
    w->cinfo.image_height = JDIMENSION(w->layout.height);
    const bool colour = w->layout.channels >= 3;
    w->cinfo.input_components = colour ? 3 : 1;
    w->cinfo.in_color_space = colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
    jpeg_set_defaults(&w->cinfo);
    jpeg_set_quality(&w->cinfo, quality, TRUE);
    if (colour && quality >= 90) w->cinfo.comp_info[0].h_samp_factor = w->cinfo.comp_info[0].v_samp_factor = 1;
    // EXIF's APP1 stands first after the start of the image; a JFIF APP0 would come before it.
    if (!extras.exif.empty()) w->cinfo.write_JFIF_header = FALSE;
    jpeg_start_compress(&w->cinfo, TRUE);
    write_extras(w, extras);
    return 0;
}

int write_jpeg_rows(JpegWriter* w, JSAMPARRAY rows, int count) {
    if (setjmp(w->jump)) return -1;
    for (int done = 0; done < count;)
        done += int(jpeg_write_scanlines(&w->cinfo, rows + done, JDIMENSION(count - done)));
    return 0;
}

int end_jpeg(JpegWriter* w) {
    if (setjmp(w->jump)) return -1;
    jpeg_finish_compress(&w->cinfo);
    return 0;
}

void drop_writer(JpegWriter* w) {
    if (w == nullptr) return;
    if (w->created) jpeg_destroy_compress(&w->cinfo);
    delete w;
}

// 8-bit samples, colour or grey alone: alpha is laid over white (c * a + 255 * (255 - a), rounded, over 255).
cv::Mat flattened(const cv::Mat& rows, int depth) {
    cv::Mat eight = rows;
    if (depth == 16) rows.convertTo(eight, CV_MAKETYPE(CV_8U, rows.channels()), 1.0 / 257.0);
    const int n = eight.channels();
    if (n == 1 || n == 3) return eight;
    const int colours = n - 1;
    cv::Mat out(eight.rows, eight.cols, CV_MAKETYPE(CV_8U, colours));
    for (int y = 0; y < eight.rows; ++y) {
        const unsigned char* in = eight.ptr<unsigned char>(y);
        unsigned char* o = out.ptr<unsigned char>(y);
        for (int x = 0; x < eight.cols; ++x, in += n, o += colours) {
            const unsigned a = in[colours];
            for (int c = 0; c < colours; ++c)
                o[c] = static_cast<unsigned char>((in[c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return out;
}

}  // namespace

JpegWriterPtr jpeg_begin(OutputSink* sink, int width, int height, int channels, int depth, int quality,
                         std::string* reason, const PictureExtras& extras) {
    JpegWriterPtr w(new JpegWriter, drop_writer);
    w->layout = {width, height, channels, depth, 0};
    if (!layout_is_writable(w->layout, jpeg_largest_side) || quality < 1 || quality > 100) {
        *reason = "the image cannot be stored as JPEG";
        return {nullptr, drop_writer};
    }
    w->sink = sink;
    w->cinfo.err = jpeg_std_error(&w->errors);
    w->errors.error_exit = on_jpeg_error;
    w->errors.emit_message = on_jpeg_message;
    w->cinfo.client_data = w.get();
    w->destination.init_destination = on_destination_start;
    w->destination.empty_output_buffer = on_destination_full;
    w->destination.term_destination = on_destination_end;
    if (start_jpeg(w.get(), quality, extras) != 0) {
        *reason = failure_text(w.get());
        return {nullptr, drop_writer};
    }
    return w;
}

int jpeg_write_rows(JpegWriter* w, const cv::Mat& rows, std::string* reason) {
    if (!rows_fit(w->layout, rows)) {
        *reason = "internal error: rows do not fit the JPEG";
        return -1;
    }
    cv::Mat plain;
    try {
        plain = flattened(rows, w->layout.depth);
    } catch (const cv::Exception&) {
        *reason = "not enough memory";
        return -1;
    }
    std::vector<JSAMPROW> pointers(size_t(plain.rows));
    for (int y = 0; y < plain.rows; ++y) pointers[size_t(y)] = plain.ptr<JSAMPLE>(y);
    if (write_jpeg_rows(w, pointers.data(), plain.rows) != 0) {
        *reason = failure_text(w);
        return -1;
    }
    w->layout.rows_done += rows.rows;
    return 0;
}

int jpeg_finish(JpegWriter* w, std::string* reason) {
    if (w->layout.rows_done != w->layout.height) {
        *reason = "internal error: JPEG rows missing";
        return -1;
    }
    if (end_jpeg(w) != 0) {
        *reason = failure_text(w);
        return -1;
    }
    return 0;
}
