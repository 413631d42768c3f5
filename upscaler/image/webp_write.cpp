// Writes WebP pictures into an output sink through libwebp, with libwebpmux for the profile and EXIF chunks.
//
// Rows are packed as they come into the encoder's own ARGB picture, so the picture is held once, at 4 bytes a
// pixel; lossy encoding turns it into YUV itself.
#include "upscaler/image/webp_write.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdint>

#include <opencv2/core.hpp>

#include "upscaler/image/row_layout.h"

struct WebpWriter {
    OutputSink* sink = nullptr;
    WebPPicture picture;
    bool allocated = false;
    RowLayout layout;
    int quality = 0;
    PictureExtras extras;
};

namespace {

void drop_writer(WebpWriter* w) {
    if (w == nullptr) return;
    if (w->allocated) WebPPictureFree(&w->picture);
    delete w;
}

std::string encoder_failure(WebPEncodingError error) {
    if (error == VP8_ENC_ERROR_OUT_OF_MEMORY || error == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY)
        return "not enough memory";
    return "the WebP encoder failed (error " + std::to_string(int(error)) + ")";
}

// One row of 8-bit samples as ARGB words.
void pack_row(const unsigned char* in, int width, int channels, uint32_t* out) {
    for (int x = 0; x < width; ++x, in += channels) {
        uint32_t b, g, r, a = 255;
        if (channels <= 2)
            b = g = r = in[0];
        else
            b = in[0], g = in[1], r = in[2];
        if (channels == 2) a = in[1];
        if (channels == 4) a = in[3];
        out[x] = a << 24 | r << 16 | g << 8 | b;
    }
}

int encode(WebpWriter* w, WebPMemoryWriter* memory, std::string* reason) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) {
        *reason = "the WebP encoder does not match its header";
        return -1;
    }
    config.lossless = w->quality == 0 ? 1 : 0;
    if (w->quality != 0) config.quality = float(w->quality);
    w->picture.writer = WebPMemoryWrite;
    w->picture.custom_ptr = memory;
    if (WebPEncode(&config, &w->picture)) return 0;
    *reason = encoder_failure(w->picture.error_code);
    return -1;
}

// The encoded picture with the profile and EXIF chunks added (which makes it an extended file), into the sink.
int write_with_extras(WebpWriter* w, const WebPData& encoded, std::string* reason) {
    // A WebP is always colour: a grey picture's profile (grey, or mislabelled colour) fits none of its own.
    const bool icc = w->layout.channels >= 3 && icc_fits(w->extras.icc, true), exif = !w->extras.exif.empty();
    if (!icc && !exif) return sink_write(w->sink, encoded.bytes, encoded.size, reason);
    WebPMux* mux = WebPMuxCreate(&encoded, 0);
    WebPData assembled;
    WebPDataInit(&assembled);
    bool ok = mux != nullptr;
    if (ok && icc) {
        const WebPData chunk = {w->extras.icc.data(), w->extras.icc.size()};
        ok = WebPMuxSetChunk(mux, "ICCP", &chunk, 1) == WEBP_MUX_OK;
    }
    if (ok && exif) {
        const WebPData chunk = {w->extras.exif.data(), w->extras.exif.size()};
        ok = WebPMuxSetChunk(mux, "EXIF", &chunk, 1) == WEBP_MUX_OK;
    }
    ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    int status = -1;
    if (!ok)
        *reason = "not enough memory";
    else
        status = sink_write(w->sink, assembled.bytes, assembled.size, reason);
    WebPDataClear(&assembled);
    return status;
}

}  // namespace

WebpWriterPtr webp_begin(OutputSink* sink, int width, int height, int channels, int depth, int quality,
                         std::string* reason, const PictureExtras& extras) {
    WebpWriterPtr w(new WebpWriter, drop_writer);
    w->layout = {width, height, channels, depth, 0};
    if (!layout_is_writable(w->layout, webp_largest_side) || quality < 0 || quality > 100) {
        *reason = "the image cannot be stored as WebP";
        return {nullptr, drop_writer};
    }
    w->sink = sink;
    w->quality = quality;
    w->extras = extras;
    if (!WebPPictureInit(&w->picture)) {
        *reason = "the WebP encoder does not match its header";
        return {nullptr, drop_writer};
    }
    w->picture.use_argb = 1;
    w->picture.width = width;
    w->picture.height = height;
    if (!WebPPictureAlloc(&w->picture)) {
        *reason = "not enough memory";
        return {nullptr, drop_writer};
    }
    w->allocated = true;
    return w;
}

int webp_write_rows(WebpWriter* w, const cv::Mat& rows, std::string* reason) {
    const RowLayout& l = w->layout;
    if (!rows_fit(l, rows)) {
        *reason = "internal error: rows do not fit the WebP";
        return -1;
    }
    cv::Mat eight = rows;
    try {
        if (l.depth == 16) rows.convertTo(eight, CV_MAKETYPE(CV_8U, rows.channels()), 1.0 / 257.0);
    } catch (const cv::Exception&) {
        *reason = "not enough memory";
        return -1;
    }
    for (int y = 0; y < eight.rows; ++y)
        pack_row(eight.ptr<unsigned char>(y), l.width, l.channels,
                 w->picture.argb + size_t(l.rows_done + y) * size_t(w->picture.argb_stride));
    w->layout.rows_done += rows.rows;
    return 0;
}

int webp_finish(WebpWriter* w, std::string* reason) {
    if (w->layout.rows_done != w->layout.height) {
        *reason = "internal error: WebP rows missing";
        return -1;
    }
    WebPMemoryWriter memory;
    WebPMemoryWriterInit(&memory);
    int status = encode(w, &memory, reason);
    // The pixels are no longer needed: the memory goes back before the chunks are joined.
    WebPPictureFree(&w->picture);
    w->allocated = false;
    if (status == 0) {
        const WebPData encoded = {memory.mem, memory.size};
        status = write_with_extras(w, encoded, reason);
    }
    WebPMemoryWriterClear(&memory);
    return status;
}
