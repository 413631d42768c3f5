// The imaging factory and decoders, opened by wide paths so that no name is lost to the ANSI code page.
#include "platform/win32/wic_win32.h"
#include "common/wide_text_win32.h"

#include <objbase.h>

IWICImagingFactory* wic_factory() {
    static IWICImagingFactory* factory = nullptr;
    static bool tried = false;
    if (factory || tried) return factory;
    tried = true;
    // S_FALSE or RPC_E_CHANGED_MODE: COM is already running on this thread, in whichever mode, which is enough.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    HRESULT made = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(&factory));
    if (FAILED(made)) factory = nullptr;
    return factory;
}

IWICBitmapDecoder* wic_open(const std::string& path) {
    IWICImagingFactory* factory = wic_factory();
    if (!factory || path.empty()) return nullptr;
    const std::wstring wide = wide_path(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    HRESULT opened = factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ,
                                                        WICDecodeMetadataCacheOnDemand, &decoder);
    return SUCCEEDED(opened) ? decoder : nullptr;
}
