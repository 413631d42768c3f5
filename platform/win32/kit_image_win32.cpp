// The Win32 kit's pictures: files decoded by WIC into premultiplied 32-bit pixels, rectangles of them, handles.
#include "platform/kit.h"
#include "platform/win32/kit_state_win32.h"
#include "platform/win32/wic_win32.h"

#include <memory>

// The pointer is borrowed from the handle table's entry, so it must not be kept once that image is
// deleted. An unknown handle gives null, which callers turn into -1.
static const KitPixels* pixels_of(int image) {
    const KitImage* picture = kit_handle_at(kit.images, image);
    return picture ? picture->get() : nullptr;
}

// The first frame as 32-bit premultiplied BGRA, which in memory is the back buffer's 0xAARRGGBB.
static std::shared_ptr<KitPixels> decode_first_frame(IWICBitmapDecoder* decoder) {
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    std::shared_ptr<KitPixels> pixels;
    UINT width = 0, height = 0;
    // Each step needs the one before it, and the first failure stops the chain with the later
    // pointers still null, hence the checks before Release.
    bool ok = SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&width, &height)) && width > 0 &&
              height > 0 && width <= 65535 && height <= 65535 &&
              SUCCEEDED(wic_factory()->CreateFormatConverter(&converter)) &&
              SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                              0.0, WICBitmapPaletteTypeCustom));
    if (ok) {
        pixels = std::make_shared<KitPixels>();
        pixels->width = int(width);
        pixels->height = int(height);
        // Caught here so that a picture too big for memory still reaches the Release calls below
        // and ends as a failed load.
        try {
            pixels->argb.resize(size_t(width) * height);
        } catch (const std::bad_alloc&) {
            pixels.reset();
        }
        // A null rectangle means the whole frame. The stride of width * 4 leaves no padding, so
        // row y starts at argb[y * width], as derive_image expects.
        if (pixels && FAILED(converter->CopyPixels(nullptr, width * 4, UINT(pixels->argb.size() * 4),
                                                   reinterpret_cast<BYTE*>(pixels->argb.data()))))
            pixels.reset();
    }
    if (converter) converter->Release();
    if (frame) frame->Release();
    return pixels;
}

int load_image(const char* path, int) {
    if (!path || !*path) return -1;
    IWICBitmapDecoder* decoder = wic_open(path);
    if (!decoder) return -1;
    std::shared_ptr<KitPixels> pixels = decode_first_frame(decoder);
    decoder->Release();
    if (!pixels) return -1;
    // One pixel with alpha below 255, such as 0x80402010, settles it and ends the scan.
    pixels->opaque = true;
    for (uint32_t p : pixels->argb) {
        if ((p >> 24) != 0xFF) {
            pixels->opaque = false;
            break;
        }
    }
    pixels->serial = kit_next_serial();
    return kit_handle_store(kit.images, std::move(pixels));
}

int derive_image(int x, int y, int width, int height, int image) {
    const KitPixels* source = pixels_of(image);
    if (!source || width < 1 || height < 1 || x < 0 || y < 0) return -1;
    // Subtracting avoids the overflow x + width could have. In a source 100 wide, a part 40 wide
    // may start at x = 60 at most; one 120 wide gives -20 and is refused.
    if (x > source->width - width || y > source->height - height) return -1;
    auto part = std::make_shared<KitPixels>();
    part->width = width;
    part->height = height;
    // A part of a see-through picture counts as see-through even if its own pixels are all solid.
    part->opaque = source->opaque;
    part->serial = kit_next_serial();
    part->argb.resize(size_t(width) * height);
    for (int row = 0; row < height; row++) {
        // With a source 100 wide, x = 10, y = 2 and row = 1, copying starts at 3 * 100 + 10 = 310.
        const uint32_t* from = &source->argb[size_t(y + row) * source->width + x];
        std::copy(from, from + width, &part->argb[size_t(row) * width]);
    }
    return kit_handle_store(kit.images, std::move(part));
}

// Parts cut by derive_image hold their own copies and outlive this handle.
int delete_image(int image, int) { return kit_handle_free(kit.images, image) ? 0 : -1; }

// Either pointer may be null; on -1 neither is written.
int image_size(int image, int* width, int* height) {
    const KitPixels* source = pixels_of(image);
    if (!source) return -1;
    if (width) *width = source->width;
    if (height) *height = source->height;
    return 0;
}
