// The Win32 kit's fonts and text: a font file loaded privately for this process, lines drawn with GDI in the
// font's size and spacing with a black edge, all taken to the window's DPI, kept as premultiplied pictures that the
// frame blends in.
#include "platform/kit.h"
#include "platform/kit_text_line.h"
#include "platform/win32/kit_state_win32.h"
#include "common/wide_text_win32.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

constexpr int default_pixel_size = 24;

// --- the family name GDI knows the file's font by, read from its 'name' table ---

static uint32_t be32(const std::string& d, size_t at) {
    if (at + 4 > d.size()) return 0;
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
           uint8_t(d[at + 3]);
}
static uint16_t be16(const std::string& d, size_t at) {
    if (at + 2 > d.size()) return 0;
    return uint16_t(uint8_t(d[at]) << 8 | uint8_t(d[at + 1]));
}

// The Windows-platform family name (name id 1), US English preferred; "" when the file has none.
static std::wstring family_of(const std::string& data) {
    size_t font = 0;
    if (data.compare(0, 4, "ttcf") == 0) font = be32(data, 12);  // a collection: its first font
    uint16_t tables = be16(data, font + 4);
    size_t name = 0;
    for (uint16_t i = 0; i < tables; i++) {
        size_t record = font + 12 + size_t(i) * 16;
        if (data.compare(record, 4, "name") == 0) name = be32(data, record + 8);
    }
    if (!name) return L"";
    uint16_t count = be16(data, name + 2);
    size_t strings = name + be16(data, name + 4);
    std::wstring best;
    for (uint16_t i = 0; i < count; i++) {
        size_t r = name + 6 + size_t(i) * 12;
        uint16_t platform = be16(data, r), language = be16(data, r + 4), id = be16(data, r + 6);
        uint16_t length = be16(data, r + 8), offset = be16(data, r + 10);
        if (platform != 3 || id != 1 || strings + offset + length > data.size()) continue;
        std::wstring text;
        for (size_t k = 0; k + 1 < length; k += 2) text += wchar_t(be16(data, strings + offset + k));
        if (language == 0x409) return text;
        if (best.empty()) best = text;
    }
    return best;
}

static std::string file_bytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string data;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (64 << 20)) {
        data.resize(size_t(size.QuadPart));
        DWORD got = 0;
        if (!ReadFile(file, &data[0], DWORD(data.size()), &got, nullptr) || got != data.size()) data.clear();
    }
    CloseHandle(file);
    return data;
}

// --- fonts ---

static KitFont* font_at(int font) {
    if (font < 0 || font >= int(kit.fonts.size()) || !kit.fonts[font].used) return nullptr;
    return &kit.fonts[font];
}

// Grey-scale smoothing, never ClearType: the line is blended over any picture, where coloured fringes would show.
static HFONT make_font(const KitFont& font) {
    LOGFONTW wanted = {};
    wanted.lfHeight = -kit_px(font.pixel_size);  // negative: the em height, as the pixel size means
    wanted.lfWeight = FW_NORMAL;
    wanted.lfCharSet = DEFAULT_CHARSET;
    wanted.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    wanted.lfQuality = ANTIALIASED_QUALITY;
    lstrcpynW(wanted.lfFaceName, font.family.c_str(), LF_FACESIZE);
    return CreateFontIndirectW(&wanted);
}

// The absolute path is kept: the font is removed by the same name at the end, wherever the working directory is.
int load_font_data(const char* file, int edge_size) {
    if (!file || !*file) return -1;
    std::wstring given = utf8_to_wide(file);
    wchar_t full[32768];
    DWORD length = GetFullPathNameW(given.c_str(), 32768, full, nullptr);
    if (length == 0 || length >= 32768) return -1;
    KitFont font;
    font.file = full;
    DWORD attributes = GetFileAttributesW(full);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
    font.family = family_of(file_bytes(font.file));
    if (font.family.empty() || font.family.size() >= LF_FACESIZE) return -1;
    if (AddFontResourceExW(font.file.c_str(), FR_PRIVATE, nullptr) == 0) return -1;
    font.used = true;
    font.edge = kit_edge_size(edge_size);
    font.pixel_size = default_pixel_size;
    font.handle = make_font(font);
    if (!font.handle) {
        RemoveFontResourceExW(font.file.c_str(), FR_PRIVATE, nullptr);
        return -1;
    }
    kit.fonts.push_back(font);
    return int(kit.fonts.size() - 1);
}

int set_font_size(int pixels, int font) {
    KitFont* target = font_at(font);
    if (!target || pixels < 4 || pixels > 256) return -1;
    HFONT resized = nullptr;
    int old_size = target->pixel_size;
    target->pixel_size = pixels;
    resized = make_font(*target);
    if (!resized) {
        target->pixel_size = old_size;
        return -1;
    }
    DeleteObject(target->handle);
    target->handle = resized;
    kit.line_cache.clear();
    return 0;
}

int set_font_spacing(int pixels, int font) {
    KitFont* target = font_at(font);
    if (!target) return -1;
    target->spacing = pixels;
    kit.line_cache.clear();
    return 0;
}

// --- text lines ---

// A memory DC with the font selected and the spacing set, for measuring and drawing.
struct TextDc {
    HDC dc = nullptr;
    HGDIOBJ old_font = nullptr;
    explicit TextDc(const KitFont& font) {
        dc = CreateCompatibleDC(nullptr);
        old_font = SelectObject(dc, font.handle);
        SetTextCharacterExtra(dc, kit_px(font.spacing));
    }
    ~TextDc() {
        SelectObject(dc, old_font);
        DeleteDC(dc);
    }
};

static int advance_of(HDC dc, const std::wstring& text) {
    SIZE size = {};
    if (text.empty() || !GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size)) return 0;
    return size.cx;
}

// GDI draws no alpha, so each line is drawn white on black twice, once thickened to the edge's radius and once
// plain, and the two coverages become the black edge and the coloured glyphs.
static std::shared_ptr<const KitPixels> render_line(const KitFont& font, uint32_t color, const std::wstring& text) {
    TextDc measure(font);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(measure.dc, &metrics);
    int edge = kit_px(font.edge);
    int width = std::max(advance_of(measure.dc, text) + 2 * edge + 2, 1);
    int height = std::max(int(metrics.tmHeight) + 2 * edge, 1);
    KitSurface mask;
    if (!kit_make_surface(mask, width, height)) return nullptr;
    std::vector<uint8_t> fill(size_t(width) * height), outline(size_t(width) * height);
    HGDIOBJ old_bitmap = SelectObject(measure.dc, mask.bitmap);
    SetBkMode(measure.dc, TRANSPARENT);
    SetTextColor(measure.dc, RGB(255, 255, 255));
    auto coverage = [&](std::vector<uint8_t>& into, bool thick) {
        RECT all = {0, 0, width, height};
        FillRect(measure.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        std::vector<KitOffset> offsets = thick ? kit_edge_offsets(edge) : std::vector<KitOffset>{{0, 0}};
        for (KitOffset offset : offsets)
            TextOutW(measure.dc, edge + offset.dx, edge + offset.dy, text.c_str(), int(text.size()));
        GdiFlush();
        for (size_t i = 0; i < into.size(); i++) into[i] = uint8_t(mask.bits[i] >> 8);  // green: grey-scale ink
    };
    coverage(fill, false);
    if (edge > 0) coverage(outline, true);
    SelectObject(measure.dc, old_bitmap);
    kit_free_surface(mask);

    auto line = std::make_shared<KitPixels>();
    line->width = width;
    line->height = height;
    line->opaque = false;
    line->serial = kit_next_serial();
    line->argb.resize(size_t(width) * height);
    uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    for (size_t i = 0; i < line->argb.size(); i++) {
        // The glyph over its black edge: alpha = f + e(1 - f); the edge adds no colour.
        uint32_t f = fill[i], e = std::max(outline[i], fill[i]);
        uint32_t a = f + (e * (255 - f) + 127) / 255;
        line->argb[i] = a << 24 | ((r * f + 127) / 255) << 16 | ((g * f + 127) / 255) << 8 | ((b * f + 127) / 255);
    }
    return line;
}

static std::shared_ptr<const KitPixels> cached_line(int font_handle, const KitFont& font, uint32_t color,
                                                    const std::string& text) {
    std::string key = kit_line_key(font_handle, color, text);
    auto found = kit.line_cache.find(key);
    if (found != kit.line_cache.end()) return found->second;
    if (kit.line_cache.size() >= kit_max_cached_lines) kit.line_cache.clear();
    std::shared_ptr<const KitPixels> line = render_line(font, color, utf8_to_wide(text));
    if (line) kit.line_cache.emplace(key, line);
    return line;
}

int kit_record_line(int x, int y, uint32_t color, int font, const std::string& text) {
    const KitFont* face = font_at(font);
    if (!kit.window || !face) return -1;
    if (text.empty()) return 0;
    KitDrawOp op;
    op.kind = kit_draw_blend;
    op.x = x;
    op.y = y;
    op.image = cached_line(font, *face, color, text);
    op.at_dpi = true;
    if (!op.image) return -1;
    kit.draw_list.ops.push_back(op);
    return 0;
}

int text_width(int font, const char* text) {
    const KitFont* face = font_at(font);
    if (!face || !text) return -1;
    if (!*text) return 0;
    TextDc measure(*face);
    // In 96-DPI pixels, as the program lays out; the line drawn at the DPI has the width of this one taken there.
    return MulDiv(advance_of(measure.dc, utf8_to_wide(text)), 96, kit.dpi) + 2 * face->edge;
}

// Fonts made again at a new DPI; a font that cannot be made keeps its old handle, a size off rather than no text.
void kit_remake_fonts() {
    for (KitFont& font : kit.fonts) {
        if (!font.used) continue;
        HFONT remade = make_font(font);
        if (!remade) continue;
        if (font.handle) DeleteObject(font.handle);
        font.handle = remade;
    }
    kit.line_cache.clear();
}
