// An image's size from its header, through WIC: the frame's size is known before any pixel is decoded.
#include "platform/image_probe.h"
#include "platform/win32/wic_win32.h"

int read_image_size(const std::string& path, int64_t* width, int64_t* height) {
    IWICBitmapDecoder* decoder = wic_open(path);
    if (!decoder) return -1;
    IWICBitmapFrameDecode* frame = nullptr;
    UINT w = 0, h = 0;
    bool ok = SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) && w > 0 && h > 0;
    if (frame) frame->Release();
    decoder->Release();
    if (!ok) return -1;
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}
