// Image sizes from headers: PNG, JPEG, GIF, BMP, TIFF (classic and BigTIFF, either byte order) and WebP (VP8,
// VP8L, VP8X), each as the up-scaler's decoder will make the picture, and the netpbm family. Each read is small and
// their number is capped, so a hostile file costs a few kilobytes of reading at most (a GIF's extensions before its
// first frame, walked 4 KB at a time, at most 256 KB).
#include "common/image_header.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A JPEG may carry many metadata segments before its frame header; past this many it is not worth walking.
constexpr int jpeg_most_segments = 512;
// A TIFF directory this long is damage, not a picture; its first entries are read all the same.
constexpr uint64_t tiff_most_entries = 512;
// The netpbm header is text: a few numbers and perhaps comments.
constexpr size_t pnm_header_bytes = 4096;
// A GIF's first frame follows its extensions (comments, application data, XMP): some kilobytes in real files. Past
// this many windows of reading the size is left to the up-scaler.
constexpr size_t walk_window_bytes = 4096;
constexpr int gif_most_windows = 64;

struct Reader {
    const HeaderSource& source;
    bool failed = false;

    // True when all n bytes were there.
    bool read(uint64_t offset, unsigned char* out, size_t n) {
        int64_t got = source.read_at(source.context, offset, out, n);
        if (got < 0) failed = true;
        return got == static_cast<int64_t>(n);
    }
    size_t read_some(uint64_t offset, unsigned char* out, size_t n) {
        int64_t got = source.read_at(source.context, offset, out, n);
        if (got < 0) failed = true;
        return got < 0 ? 0 : static_cast<size_t>(got);
    }
};

uint32_t be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t le16(const unsigned char* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }
uint32_t le32(const unsigned char* p) { return le16(p + 2) << 16 | le16(p); }
uint32_t le24(const unsigned char* p) { return uint32_t(p[2]) << 16 | le16(p); }
uint64_t be64(const unsigned char* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }
uint64_t le64(const unsigned char* p) { return uint64_t(le32(p + 4)) << 32 | le32(p); }

bool starts(const unsigned char* head, size_t have, const char* magic, size_t n, size_t at = 0) {
    return have >= at + n && std::memcmp(head + at, magic, n) == 0;
}

HeaderSize sized(uint64_t w, uint64_t h, int64_t* width, int64_t* height) {
    if (w == 0 || h == 0 || w > uint64_t(header_largest_side) || h > uint64_t(header_largest_side))
        return header_size_unknown;
    *width = static_cast<int64_t>(w);
    *height = static_cast<int64_t>(h);
    return header_size_read;
}

HeaderSize png_size(const unsigned char* head, size_t have, int64_t* width, int64_t* height) {
    // The first chunk must be IHDR: its length, its type, then width and height.
    if (!starts(head, have, "IHDR", 4, 12) || have < 24) return header_size_unknown;
    return sized(be32(head + 16), be32(head + 20), width, height);
}

// Bytes read a window at a time, for formats whose records must be walked one after another.
struct Walk {
    Reader& in;
    uint64_t start = 0;
    std::vector<unsigned char> window;
    int windows_left;

    // The byte at offset, or -1 past the end of the file or of what may be read.
    int at(uint64_t offset) {
        if (offset < start || offset >= start + window.size()) {
            if (windows_left-- <= 0) return -1;
            window.resize(walk_window_bytes);
            start = offset;
            window.resize(in.read_some(offset, window.data(), window.size()));
        }
        return offset - start < window.size() ? window[offset - start] : -1;
    }
};

// The picture the up-scaler makes of a GIF: the logical screen, grown to hold the first frame where the frame
// reaches past it, as viewers draw it (a screen of 1x1 or 0x0 round a frame of 1200x1000 is 1200x1000). The frame
// comes after the global colour table and any extensions, each a chain of sub-blocks.
HeaderSize gif_size(Reader& in, const unsigned char* head, size_t have, int64_t* width, int64_t* height) {
    if (have < 13) return header_size_unknown;
    const uint32_t screen_width = le16(head + 6), screen_height = le16(head + 8), flags = head[10];
    uint64_t at = 13 + ((flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0);
    Walk walk{in, 0, {}, gif_most_windows};
    for (;;) {
        const int record = walk.at(at);
        if (record == ',') {
            unsigned char frame[8];
            for (int i = 0; i < 8; ++i) {
                const int byte = walk.at(at + 1 + i);
                if (byte < 0) return header_size_unknown;
                frame[i] = static_cast<unsigned char>(byte);
            }
            const uint32_t right = le16(frame) + le16(frame + 4), bottom = le16(frame + 2) + le16(frame + 6);
            if (le16(frame + 4) == 0 || le16(frame + 6) == 0) return header_size_unknown;  // the up-scaler refuses it
            return sized(std::max(screen_width, right), std::max(screen_height, bottom), width, height);
        }
        if (record != '!') return header_size_unknown;  // the end, or damage, before any frame
        at += 2;                                        // the introducer and the extension's label
        for (;;) {
            const int length = walk.at(at);
            if (length < 0) return header_size_unknown;
            at += 1 + uint64_t(length);
            if (length == 0) break;
        }
    }
}

HeaderSize bmp_size(const unsigned char* head, size_t have, int64_t* width, int64_t* height) {
    if (have < 26) return header_size_unknown;
    uint32_t info = le32(head + 14);
    if (info == 12) return sized(le16(head + 18), le16(head + 20), width, height);  // the OS/2 1.x header
    if (info < 16) return header_size_unknown;
    int64_t w = int32_t(le32(head + 18));
    int64_t h = int32_t(le32(head + 22));
    if (w <= 0) return header_size_unknown;
    return sized(uint64_t(w), uint64_t(h < 0 ? -h : h), width, height);  // a negative height is a top-down picture
}

HeaderSize webp_size(const unsigned char* head, size_t have, int64_t* width, int64_t* height) {
    if (have < 30) return header_size_unknown;
    const unsigned char* data = head + 20;
    if (starts(head, have, "VP8X", 4, 12)) return sized(le24(data + 4) + 1ull, le24(data + 7) + 1ull, width, height);
    if (starts(head, have, "VP8L", 4, 12)) {
        if (data[0] != 0x2f) return header_size_unknown;
        uint32_t bits = le32(data + 1);
        return sized((bits & 0x3fff) + 1ull, ((bits >> 14) & 0x3fff) + 1ull, width, height);
    }
    if (starts(head, have, "VP8 ", 4, 12)) {
        // A key frame's tag, then its start code and the two sizes with their scaling bits above.
        if ((data[0] & 1) != 0 || data[3] != 0x9d || data[4] != 0x01 || data[5] != 0x2a) return header_size_unknown;
        return sized(le16(data + 6) & 0x3fff, le16(data + 8) & 0x3fff, width, height);
    }
    return header_size_unknown;
}

// Frame headers: every SOFn but DHT (C4), JPG (C8) and DAC (CC), which share the range.
bool is_frame_marker(unsigned char m) { return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc; }

HeaderSize jpeg_size(Reader& in, int64_t* width, int64_t* height) {
    uint64_t at = 2;
    for (int segment = 0; segment < jpeg_most_segments; ++segment) {
        unsigned char m[4];
        if (!in.read(at, m, 4)) return header_size_unknown;
        if (m[0] != 0xff) return header_size_unknown;
        if (m[1] == 0xff) {  // fill bytes before a marker
            ++at;
            continue;
        }
        if (m[1] == 0xd8 || m[1] == 0x01 || (m[1] >= 0xd0 && m[1] <= 0xd7)) {  // markers that carry no length
            at += 2;
            continue;
        }
        if (m[1] == 0xd9 || m[1] == 0xda) return header_size_unknown;  // the end, or pixels, before any frame
        uint32_t length = be16(m + 2);
        if (length < 2) return header_size_unknown;
        if (is_frame_marker(m[1])) {
            unsigned char frame[5];
            if (length < 7 || !in.read(at + 4, frame, 5)) return header_size_unknown;
            // A height of 0 is given later by a DNL marker, after the pixels.
            return sized(be16(frame + 3), be16(frame + 1), width, height);
        }
        at += 2 + length;
    }
    return header_size_unknown;
}

HeaderSize tiff_size(Reader& in, const unsigned char* head, size_t have, int64_t* width, int64_t* height) {
    const bool big_endian = head[0] == 'M';
    const bool big_tiff = (big_endian ? be16(head + 2) : le16(head + 2)) == 43;
    auto u16 = [&](const unsigned char* p) { return big_endian ? be16(p) : le16(p); };
    auto u32 = [&](const unsigned char* p) { return big_endian ? be32(p) : le32(p); };
    auto u64 = [&](const unsigned char* p) { return big_endian ? be64(p) : le64(p); };
    if (have < (big_tiff ? 16u : 8u)) return header_size_unknown;
    uint64_t directory = big_tiff ? u64(head + 8) : u32(head + 4);
    const size_t count_bytes = big_tiff ? 8 : 2, entry_bytes = big_tiff ? 20 : 12;
    unsigned char count_field[8];
    if (directory < 8 || !in.read(directory, count_field, count_bytes)) return header_size_unknown;
    uint64_t entries = big_tiff ? u64(count_field) : u16(count_field);
    if (entries > tiff_most_entries) entries = tiff_most_entries;
    if (entries == 0) return header_size_unknown;
    std::vector<unsigned char> table(entries * entry_bytes);
    size_t got = in.read_some(directory + count_bytes, table.data(), table.size());
    uint64_t w = 0, h = 0;
    for (size_t e = 0; (e + 1) * entry_bytes <= got; ++e) {
        const unsigned char* entry = table.data() + e * entry_bytes;
        const uint32_t tag = u16(entry), type = u16(entry + 2);
        if (tag != 256 && tag != 257) continue;
        const unsigned char* value = entry + (big_tiff ? 12 : 8);
        // SHORT, LONG or (BigTIFF only) LONG8; the value sits at the start of the entry's value field.
        uint64_t v = type == 3 ? u16(value) : type == 4 ? u32(value) : (type == 16 && big_tiff) ? u64(value) : 0;
        (tag == 256 ? w : h) = v;
    }
    return sized(w, h, width, height);
}

// Skips blanks and '#' comments, then reads one decimal number; false when there is none.
bool pnm_number(const std::string& text, size_t* at, uint64_t* value) {
    while (*at < text.size()) {
        char c = text[*at];
        if (c == '#') {
            while (*at < text.size() && text[*at] != '\n' && text[*at] != '\r') ++*at;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            ++*at;
        } else {
            break;
        }
    }
    size_t start = *at;
    *value = 0;
    while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9' && *at - start < 12)
        *value = *value * 10 + uint64_t(text[(*at)++] - '0');
    return *at > start;
}

// PAM: "WIDTH n" and "HEIGHT n" lines before ENDHDR.
HeaderSize pam_size(const std::string& text, int64_t* width, int64_t* height) {
    uint64_t w = 0, h = 0;
    size_t line = 3;
    while (line < text.size()) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos) return header_size_unknown;
        std::string words = text.substr(line, end - line);
        size_t at = 0;
        if (words.compare(0, 6, "ENDHDR") == 0) return sized(w, h, width, height);
        if (words.compare(0, 6, "WIDTH ") == 0 && (at = 6, true)) pnm_number(words, &at, &w);
        if (words.compare(0, 7, "HEIGHT ") == 0 && (at = 7, true)) pnm_number(words, &at, &h);
        line = end + 1;
    }
    return header_size_unknown;
}

HeaderSize pnm_size(Reader& in, int64_t* width, int64_t* height) {
    std::string text(pnm_header_bytes, '\0');
    text.resize(in.read_some(0, reinterpret_cast<unsigned char*>(&text[0]), text.size()));
    if (text.size() < 3) return header_size_unknown;
    if (text[1] == '7') return pam_size(text, width, height);
    size_t at = 2;
    uint64_t w = 0, h = 0;
    if (!pnm_number(text, &at, &w) || !pnm_number(text, &at, &h)) return header_size_unknown;
    return sized(w, h, width, height);
}

bool is_pnm(const unsigned char* head, size_t have) {
    if (have < 3 || head[0] != 'P' || head[1] < '1' || head[1] > '7') return false;
    return head[2] == ' ' || head[2] == '\t' || head[2] == '\n' || head[2] == '\r' || head[2] == '#';
}

HeaderSize read_size(Reader& in, int64_t* width, int64_t* height) {
    // Enough for every format's fixed header; the others are read at the offsets their headers name.
    unsigned char head[32] = {};
    size_t have = in.read_some(0, head, sizeof head);
    if (in.failed) return header_read_failed;
    if (starts(head, have, "\x89PNG\r\n\x1a\n", 8)) return png_size(head, have, width, height);
    if (starts(head, have, "\xff\xd8\xff", 3)) return jpeg_size(in, width, height);
    if (starts(head, have, "GIF87a", 6) || starts(head, have, "GIF89a", 6))
        return gif_size(in, head, have, width, height);
    if (starts(head, have, "BM", 2)) return bmp_size(head, have, width, height);
    if (starts(head, have, "RIFF", 4) && starts(head, have, "WEBP", 4, 8)) return webp_size(head, have, width, height);
    if (starts(head, have, "II*\0", 4) || starts(head, have, "MM\0*", 4) || starts(head, have, "II+\0", 4) ||
        starts(head, have, "MM\0+", 4))
        return tiff_size(in, head, have, width, height);
    if (is_pnm(head, have)) return pnm_size(in, width, height);
    return header_not_an_image;
}

struct Memory {
    const unsigned char* data;
    size_t size;
};

int64_t read_memory(void* context, uint64_t offset, unsigned char* out, size_t n) {
    const Memory& m = *static_cast<const Memory*>(context);
    if (offset >= m.size || n == 0) return 0;
    size_t count = std::min<uint64_t>(n, m.size - offset);
    std::memcpy(out, m.data + offset, count);
    return static_cast<int64_t>(count);
}

}  // namespace

HeaderSize read_header_size(const HeaderSource& source, int64_t* width, int64_t* height) {
    Reader in{source};
    int64_t w = 0, h = 0;
    HeaderSize result = read_size(in, &w, &h);
    if (in.failed) return header_read_failed;
    if (result == header_size_read) {
        *width = w;
        *height = h;
    }
    return result;
}

HeaderSize read_header_size_in_memory(const unsigned char* data, size_t size, int64_t* width, int64_t* height) {
    Memory memory{data, size};
    return read_header_size(HeaderSource{&memory, read_memory}, width, height);
}
