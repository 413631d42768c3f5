// Takes the ICC profile and EXIF block out of a WebP file with libwebp's demuxer, and draws an animated WebP's
// first frame with its animation decoder (the library's codec reads still files only).
#include <webp/demux.h>

#include <cstring>

#include <opencv2/imgproc.hpp>

#include "upscaler/image/image_decode.h"

namespace {

Bytes chunk_bytes(WebPDemuxer* demux, const char* fourcc) {
    Bytes bytes;
    WebPChunkIterator it;
    if (WebPDemuxGetChunk(demux, fourcc, 1, &it)) bytes.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
    return bytes;
}

}  // namespace

void read_webp_metadata(const Bytes& file, DecodedImage* image) {
    const WebPData data = {file.data(), file.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) return;
    image->icc = chunk_bytes(demux, "ICCP");
    image->exif = chunk_bytes(demux, "EXIF");
    WebPDemuxDelete(demux);
    // Some writers keep JPEG's "Exif\0\0" before the TIFF structure.
    if (image->exif.size() >= 6 && std::memcmp(image->exif.data(), "Exif\0\0", 6) == 0)
        image->exif.erase(image->exif.begin(), image->exif.begin() + 6);
}

int decode_webp_animation(const Bytes& file, const SizeLimit& limit, DecodedImage* image, std::string* reason) {
    const WebPData data = {file.data(), file.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) return 1;
    const uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
    const uint32_t width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH),
                   height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    WebPDemuxDelete(demux);
    // Either decoder makes room for the whole canvas at once; a still file's canvas is its picture.
    if (width == 0 || height == 0) {
        *reason = "not a readable WebP image";
        return decode_failed;
    }
    const int size_status = check_decoded_size(limit, width, height, reason);
    if (size_status != decode_ok) return size_status;
    if (!(flags & ANIMATION_FLAG)) return 1;
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        *reason = "not a readable WebP image";
        return -1;
    }
    options.color_mode = MODE_BGRA;  // straight alpha, the library's channel order
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        *reason = "not a readable WebP image";
        return -1;
    }
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    int status = 0;
    if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) {
        *reason = "the WebP file is damaged or cut short";
        status = -1;
    } else {
        try {
            cv::Mat frame = cv::Mat(int(height), int(width), CV_8UC4, canvas).clone();
            cv::Mat alpha;
            cv::extractChannel(frame, alpha, 3);
            // As GIF's first frame: alpha only when some of it shows.
            if (cv::countNonZero(alpha == 255) == int(alpha.total())) cv::cvtColor(frame, frame, cv::COLOR_BGRA2BGR);
            image->pixels = frame;
        } catch (const cv::Exception&) {
            *reason = "not enough memory";
            status = -1;
        }
    }
    WebPAnimDecoderDelete(decoder);
    return status;
}
