// Decodes the first frame of a GIF file from memory with giflib, its transparency kept as alpha.
//
// The frame is drawn on the file's canvas (the logical screen) at its place; canvas left
// uncovered by it is transparent, as a viewer shows the first frame. The picture comes out BGRA
// when any pixel is transparent, BGR otherwise.
#include <gif_lib.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include "upscaler/image/image_decode.h"

namespace {

struct GifSource {
    const Bytes* file;
    size_t pos;
};

int on_read(GifFileType* gif, GifByteType* out, int n) {
    GifSource* s = static_cast<GifSource*>(gif->UserData);
    const size_t count = std::min(size_t(n < 0 ? 0 : n), s->file->size() - s->pos);
    std::memcpy(out, s->file->data() + s->pos, count);
    s->pos += count;
    return int(count);
}

// Skips extensions up to the first image, keeping the transparent index of its control block.
int find_first_image(GifFileType* gif, int* transparent) {
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) != GIF_OK) return -1;
        if (record == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) == GIF_OK ? 0 : -1;
        if (record == TERMINATE_RECORD_TYPE) return -1;
        if (record != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK) return -1;
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
            GraphicsControlBlock gcb;
            if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) *transparent = gcb.TransparentColor;
        }
        while (block != nullptr)
            if (DGifGetExtensionNext(gif, &block) != GIF_OK) return -1;
    }
}

// The row of the frame that the n-th coded line fills (interlaced frames come in four passes).
int frame_row(int n, int height, bool interlaced) {
    if (!interlaced) return n;
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows = start[pass] < height ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (n < rows) return start[pass] + n * step[pass];
        n -= rows;
    }
    return -1;
}

int draw_first_frame(GifFileType* gif, const SizeLimit& limit, cv::Mat* canvas, std::string* reason) {
    int transparent = NO_TRANSPARENT_COLOR;
    if (find_first_image(gif, &transparent) != 0) {
        *reason = "not a readable GIF image";
        return -1;
    }
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (map == nullptr || frame.Width <= 0 || frame.Height <= 0) {
        *reason = "not a readable GIF image (no colour table or an empty frame)";
        return -1;
    }
    // A canvas that does not hold its frame is grown to it, as viewers do.
    const long width = std::max<long>(gif->SWidth, long(frame.Left) + frame.Width);
    const long height = std::max<long>(gif->SHeight, long(frame.Top) + frame.Height);
    const int size_status = check_decoded_size(limit, width, height, reason);
    if (size_status != decode_ok) return size_status;
    *canvas = cv::Mat(int(height), int(width), CV_8UC4, cv::Scalar(0, 0, 0, 0));
    std::vector<GifPixelType> line(size_t(frame.Width));
    for (int n = 0; n < frame.Height; ++n) {
        if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK) {
            *reason = "the GIF file is damaged or cut short";
            return -1;
        }
        cv::Vec4b* out = canvas->ptr<cv::Vec4b>(frame.Top + frame_row(n, frame.Height, frame.Interlace)) + frame.Left;
        for (int x = 0; x < frame.Width; ++x) {
            const int index = line[size_t(x)];
            if (index == transparent) continue;
            const GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
            out[x] = cv::Vec4b(c.Blue, c.Green, c.Red, 255);
        }
    }
    return 0;
}

}  // namespace

int decode_gif(const Bytes& file, const SizeLimit& limit, DecodedImage* image, std::string* reason) {
    GifSource source = {&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, on_read, &error);
    if (gif == nullptr) {
        *reason = "not a readable GIF image";
        return -1;
    }
    cv::Mat canvas;
    int status = -1;
    try {
        status = draw_first_frame(gif, limit, &canvas, reason);
        if (status == 0) {
            cv::Mat alpha;
            cv::extractChannel(canvas, alpha, 3);
            if (cv::countNonZero(alpha == 255) == int(alpha.total())) cv::cvtColor(canvas, canvas, cv::COLOR_BGRA2BGR);
        }
    } catch (const cv::Exception&) {
        *reason = "not enough memory";
        status = -1;
    }
    DGifCloseFile(gif, &error);
    if (status != 0) return status == decode_too_large ? decode_too_large : decode_failed;
    image->pixels = canvas;
    return 0;
}
