// The Win32 kit's frames: the recorded back buffer (a DIB section), pictures and boxes drawn into it at the
// window's DPI, and present, which shows it with GDI and paces the loop.
#include "platform/kit.h"
#include "platform/kit_config.h"
#include "platform/kit_text_line.h"
#include "platform/kit_test.h"
#include "platform/win32/kit_state_win32.h"

#include <algorithm>
#include <cstring>

// --- surfaces ---

bool kit_make_surface(KitSurface& surface, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    surface.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!surface.bitmap) return false;
    surface.bits = static_cast<uint32_t*>(bits);
    surface.width = width;
    surface.height = height;
    std::fill(surface.bits, surface.bits + size_t(width) * height, 0xFF000000u);
    return true;
}

void kit_free_surface(KitSurface& surface) {
    if (surface.bitmap) DeleteObject(surface.bitmap);
    surface = {};
}

int kit_px(int logical) { return MulDiv(logical, kit.dpi, 96); }

uint64_t kit_next_serial() {
    static uint64_t serial = 0;
    return ++serial;
}

// --- drawing: commands are recorded and drawn into the back buffer only when someone needs the pixels ---

int set_draw_target(int target) { return target == kit_back_buffer ? 0 : -1; }

int clear_screen() {
    if (!kit.window) return -1;
    kit.draw_list.ops.push_back({});
    return 0;
}

int draw_image(int x, int y, int image, int transparent) {
    const KitImage* picture = kit_handle_at(kit.images, image);
    if (!kit.window || !picture) return -1;
    KitDrawOp op;
    op.kind = transparent ? kit_draw_blend : kit_draw_picture;
    op.x = x;
    op.y = y;
    op.image = *picture;
    kit.draw_list.ops.push_back(op);
    return 0;
}

void kit_record_box(const KitBox& box) {
    kit.draw_list.ops.push_back({kit_draw_box, box.x, box.y, nullptr, box.width, box.height, box.argb, box.fill});
}

// Source over destination, both premultiplied; the back buffer stays opaque.
static inline uint32_t blend(uint32_t source, uint32_t dest) {
    uint32_t a = source >> 24;
    if (a == 255) return source;
    if (a == 0 && (source & 0xFFFFFFu) == 0) return dest;
    uint32_t keep = 255 - a;
    auto channel = [&](int shift) {
        uint32_t d = (dest >> shift) & 0xFF, s = (source >> shift) & 0xFF;
        uint32_t v = s + (d * keep + 127) / 255;
        return std::min<uint32_t>(v, 255) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// A picture covers the window's pixels from its corner to its far corner, each taken to the DPI, so that pictures
// laid side by side stay side by side; a text line, already at the DPI, is placed at its corner.
static void paint_pixels(const KitDrawOp& op) {
    std::shared_ptr<const KitPixels> picture = op.image;
    const int x0 = kit_px(op.x), y0 = kit_px(op.y);
    if (!op.at_dpi)
        picture =
            kit_picture_at_dpi(op.image, kit_px(op.x + op.image->width) - x0, kit_px(op.y + op.image->height) - y0);
    const KitPixels& src = *picture;
    KitSurface& back = kit.back;
    int left = std::max(x0, 0), top = std::max(y0, 0);
    int right = std::min(x0 + src.width, back.width), bottom = std::min(y0 + src.height, back.height);
    if (left >= right || top >= bottom) return;
    bool copy = op.kind == kit_draw_picture || src.opaque;
    for (int y = top; y < bottom; y++) {
        const uint32_t* from = &src.argb[size_t(y - y0) * src.width + (left - x0)];
        uint32_t* to = back.bits + size_t(y) * back.width + left;
        if (copy) {
            for (int x = 0; x < right - left; x++) to[x] = from[x] | 0xFF000000u;
        } else {
            for (int x = 0; x < right - left; x++) to[x] = blend(from[x], to[x]);
        }
    }
}

static void fill_rect(int x, int y, int width, int height, uint32_t premultiplied) {
    KitSurface& back = kit.back;
    int left = std::max(x, 0), top = std::max(y, 0);
    int right = std::min(x + width, back.width), bottom = std::min(y + height, back.height);
    for (int row = top; row < bottom; row++) {
        uint32_t* to = back.bits + size_t(row) * back.width;
        for (int col = left; col < right; col++) to[col] = blend(premultiplied, to[col]);
    }
}

static uint32_t premultiply(uint32_t argb) {
    uint32_t a = argb >> 24;
    auto channel = [&](int shift) { return ((((argb >> shift) & 0xFF) * a + 127) / 255) << shift; };
    return a << 24 | channel(16) | channel(8) | channel(0);
}

// One pixel wide at 96 DPI, inside the box: four strips, so that corners are not painted twice.
static void paint_box(const KitDrawOp& op) {
    uint32_t colour = premultiply(op.argb);
    const int x = kit_px(op.x), y = kit_px(op.y);
    const int width = kit_px(op.x + op.width) - x, height = kit_px(op.y + op.height) - y;
    if (op.fill) {
        fill_rect(x, y, width, height, colour);
        return;
    }
    const int line = std::max(kit_px(1), 1);
    fill_rect(x, y, width, std::min(line, height), colour);
    if (height > line)
        fill_rect(x, y + height - std::min(line, height - line), width, std::min(line, height - line), colour);
    if (height > 2 * line) {
        fill_rect(x, y + line, std::min(line, width), height - 2 * line, colour);
        if (width > line)
            fill_rect(x + width - std::min(line, width - line), y + line, std::min(line, width - line),
                      height - 2 * line, colour);
    }
}

void kit_apply_pending_ops() {
    if (!kit.back.bits) return;
    GdiFlush();  // the DIB is touched directly: GDI's own batched drawing must be done first
    KitDrawList<KitDrawOp>& list = kit.draw_list;
    for (; list.applied < list.ops.size(); list.applied++) {
        const KitDrawOp& op = list.ops[list.applied];
        if (op.kind == kit_draw_clear)
            std::fill(kit.back.bits, kit.back.bits + size_t(kit.back.width) * kit.back.height, 0xFF000000u);
        else if (op.kind == kit_draw_box)
            paint_box(op);
        else
            paint_pixels(op);
    }
}

// --- present and pacing ---

void kit_paint_client(HDC dc) {
    if (!kit.shown.bitmap) return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, kit.shown.bitmap);
    BitBlt(dc, 0, 0, kit.shown.width, kit.shown.height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

// An idle frame waits for messages up to the given time: any message (input, a drop, a repaint) ends the wait at
// once, so the idle program costs little and still answers at the usual speed. True when a message came first.
static bool wait_for_messages(int milliseconds) {
    // MWMO_INPUTAVAILABLE: messages already waiting, seen or not, end the wait too.
    DWORD timeout = milliseconds == kit_until_event ? INFINITE : DWORD(milliseconds);
    DWORD woke = MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return woke == WAIT_OBJECT_0;
}

static void show_back_buffer() {
    std::memcpy(kit.shown.bits, kit.back.bits, size_t(kit.back.width) * kit.back.height * 4);
    kit_show_window();
    // Painted now rather than at the next WM_PAINT, which would come only after the pacing sleep.
    HDC dc = GetDC(kit.window);
    kit_paint_client(dc);
    ReleaseDC(kit.window, dc);
    ValidateRect(kit.window, nullptr);
}

int present() {
    if (!kit.window) return -1;
    kit_present_frame(kit.draw_list, kit_apply_pending_ops, show_back_buffer, wait_for_messages);
    return 0;
}

void kit_reset_drawing() {
    for (KitFont& font : kit.fonts) {
        if (!font.used) continue;
        if (font.handle) DeleteObject(font.handle);
        RemoveFontResourceExW(font.file.c_str(), FR_PRIVATE, nullptr);
    }
    kit.fonts.clear();
    kit.images = {};
    kit.line_cache.clear();
    kit.scaled_pictures.clear();
    kit.draw_list = {};
    kit_free_surface(kit.back);
    kit_free_surface(kit.shown);
}

// At 96-DPI coordinates: the window's pixel at the top-left of the given one.
uint32_t kit_test_back_buffer_pixel(int x, int y) {
    if (!kit.window || x < 0 || y < 0 || x >= kit_config.width || y >= kit_config.height) return 0;
    kit_apply_pending_ops();
    return kit.back.bits[size_t(kit_px(y)) * kit.back.width + kit_px(x)] | 0xFF000000u;
}
