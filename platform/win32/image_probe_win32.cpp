// Image headers through WIC: a decoder made for the file reports the first frame's size before any decoding.
#include "platform/image_probe.h"

#include <windows.h>
#include <wincodec.h>

#include "platform/win32/wide_text.h"

namespace {

template <typename T>
void release(T** p) {
    if (*p != nullptr) (*p)->Release();
    *p = nullptr;
}

bool is_regular_file(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

int size_through_wic(const std::wstring& path, int64_t* width, int64_t* height) {
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    UINT w = 0, h = 0;
    // The decoder is chosen by the content; WICDecodeMetadataCacheOnDemand reads no more than it must.
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&factory))) &&
              SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                           WICDecodeMetadataCacheOnDemand, &decoder)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) && w > 0 && h > 0;
    release(&frame);
    release(&decoder);
    release(&factory);
    if (!ok) return -1;
    *width = w;
    *height = h;
    return 0;
}

}  // namespace

int read_image_size(const std::string& path, int64_t* width, int64_t* height) {
    if (path.empty() || path.find('\0') != std::string::npos) return -1;
    const std::wstring wide = utf8_to_wide(path);
    if (!is_regular_file(wide)) return -1;
    // Any thread may ask (the window's or the queue's): COM for this call, whatever the thread has already.
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int result = size_through_wic(wide, width, height);
    if (SUCCEEDED(com)) CoUninitialize();
    return result;
}
