// Builds small image files carrying an EXIF orientation, for the up-scaler's tests.
#include "test_support/upscaler/exif_bytes.h"

namespace {

// Everything here appends to a byte vector from front to back, so offsets and lengths are worked
// out before the data they describe is written. The big flag picks the byte order: EXIF and TIFF
// structures follow their own II or MM mark, JPEG and PNG lengths are big-endian, RIFF sizes
// little-endian. Only the low 16 bits of v are kept here: 0x0112 becomes 01 12 or 12 01.
void put16(Bytes& b, uint32_t v, bool big) {
    if (big)
        b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    else
        b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
}

void put32(Bytes& b, uint32_t v, bool big) {
    if (big)
        b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    else
        b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

uint32_t crc32_of(const unsigned char* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only when a one is shifted out.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

}  // namespace

Bytes exif_block(bool big, uint16_t orientation, uint16_t type) {
    Bytes b = big ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    put16(b, 42, big);
    put32(b, 8, big);  // IFD0 right after the header
    put16(b, 1, big);  // one entry
    put16(b, 0x0112, big);
    put16(b, type, big);
    put32(b, 1, big);
    // A SHORT fills the first two bytes of the four-byte value field in either byte order, so two
    // zero bytes follow. The layout stays the same whatever type says.
    put16(b, orientation, big);
    put16(b, 0, big);
    put32(b, 0, big);  // no next IFD
    return b;
}

Bytes exif_block_with_artist(bool big, uint16_t orientation, const std::string& artist) {
    Bytes b = big ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    put16(b, 42, big);
    put32(b, 8, big);
    put16(b, 2, big);  // two entries, in tag order
    put16(b, 0x0112, big);
    put16(b, 3, big);
    put32(b, 1, big);
    put16(b, orientation, big);
    put16(b, 0, big);
    put16(b, 0x013B, big);
    put16(b, 2, big);  // ASCII, with its closing zero, stored after the IFD
    put32(b, uint32_t(artist.size() + 1), big);
    // Header 8, entry count 2, two 12-byte entries and the next-IFD field 4 put the text at byte
    // 38. Readers take this field as an offset only when the count exceeds four, so artist needs
    // at least four characters.
    put32(b, 8 + 2 + 2 * 12 + 4, big);
    put32(b, 0, big);  // no next IFD
    b.insert(b.end(), artist.begin(), artist.end());
    b.push_back(0);
    return b;
}

Bytes jpeg_with_exif(const Bytes& jpeg, const Bytes& block, bool after_app0) {
    size_t at = 2;
    // The segment length at bytes 4 and 5 counts itself but not the marker, so a length of 16 ends
    // APP0 at byte 20.
    if (after_app0 && jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + (jpeg[4] << 8 | jpeg[5]);
    Bytes out(jpeg.begin(), jpeg.begin() + at);
    out.insert(out.end(), {0xFF, 0xE1});
    // Counts its own two bytes, the six-byte Exif mark and the block: 34 for a 26-byte block. The
    // sum must fit in 16 bits.
    put16(out, uint32_t(2 + 6 + block.size()), true);
    out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), jpeg.begin() + at, jpeg.end());
    return out;
}

Bytes png_with_exif(const Bytes& png, const Bytes& block) {
    // The signature, then IHDR's length, type, 13 data bytes and CRC: 33 bytes.
    const size_t after_ihdr = 8 + 4 + 4 + 13 + 4;
    Bytes out(png.begin(), png.begin() + after_ihdr);
    Bytes chunk;
    put32(chunk, uint32_t(block.size()), true);
    chunk.insert(chunk.end(), {'e', 'X', 'I', 'f'});
    chunk.insert(chunk.end(), block.begin(), block.end());
    // A PNG CRC covers the chunk's type and data but not its length, hence the skipped four bytes.
    put32(chunk, crc32_of(chunk.data() + 4, chunk.size() - 4), true);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + after_ihdr, png.end());
    return out;
}

Bytes webp_file_with_exif(const Bytes& simple, int width, int height, const Bytes& block, const Bytes& icc) {
    Bytes body = {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
    put32(body, 10, false);
    body.insert(body.end(), {uint8_t(icc.empty() ? 0x08 : 0x28), 0, 0, 0});  // flags: EXIF present, ICC present
    // VP8X stores each dimension less one in 24 little-endian bits, so a width of 300 is written
    // as 2B 01 00.
    body.insert(body.end(), {uint8_t(width - 1), uint8_t((width - 1) >> 8), uint8_t((width - 1) >> 16)});
    body.insert(body.end(), {uint8_t(height - 1), uint8_t((height - 1) >> 8), uint8_t((height - 1) >> 16)});
    if (!icc.empty()) {
        body.insert(body.end(), {'I', 'C', 'C', 'P'});
        put32(body, uint32_t(icc.size()), false);
        body.insert(body.end(), icc.begin(), icc.end());
        // RIFF chunks start at even offsets; the pad byte is left out of the chunk's own size but
        // counted in the file's.
        if (icc.size() & 1) body.push_back(0);
    }
    body.insert(body.end(), simple.begin() + 12, simple.end());  // the VP8 chunk
    body.insert(body.end(), {'E', 'X', 'I', 'F'});
    put32(body, uint32_t(block.size()), false);
    body.insert(body.end(), block.begin(), block.end());
    if (block.size() & 1) body.push_back(0);
    Bytes out = {'R', 'I', 'F', 'F'};
    put32(out, uint32_t(body.size()), false);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes tiff_with_orientation(const std::vector<unsigned char>& bgr, int width, int height, uint16_t orientation) {
    // With 11 entries the directory ends at byte 146, where the three bit depths go; the pixels
    // follow at 152.
    const uint32_t entries = 11, ifd_end = 8 + 2 + entries * 12 + 4, bits_at = ifd_end, data_at = bits_at + 6;
    Bytes b = {'I', 'I', 42, 0};
    put32(b, 8, false);
    put16(b, entries, false);
    const uint32_t table[11][3] = {{256, 3, uint32_t(width)},
                                   {257, 3, uint32_t(height)},
                                   {258, 3, bits_at},
                                   {259, 3, 1},
                                   {262, 3, 2},
                                   {273, 4, data_at},
                                   {274, 3, orientation},
                                   {277, 3, 3},
                                   {278, 3, uint32_t(height)},
                                   {279, 4, uint32_t(width * height * 3)},
                                   {284, 3, 1}};
    for (const auto& e : table) {
        put16(b, e[0], false);
        put16(b, e[1], false);
        put32(b, e[0] == 258 ? 3 : 1, false);
        // Three bit depths take six bytes, too many for the value field, so tag 258 stores their
        // offset instead.
        if (e[1] == 3 && e[0] != 258) {
            put16(b, e[2], false);
            put16(b, 0, false);
        } else {
            put32(b, e[2], false);
        }
    }
    put32(b, 0, false);
    for (int i = 0; i < 3; ++i) put16(b, 8, false);
    // Swaps BGR to RGB. The strip size was declared from width and height, so bgr must hold
    // exactly that many bytes.
    for (size_t i = 0; i + 2 < bgr.size(); i += 3) b.insert(b.end(), {bgr[i + 2], bgr[i + 1], bgr[i]});
    return b;
}

Bytes tiff_with_exif(bool big, const std::string& artist, const std::string& date_time_original) {
    // Header, IFD0 (10 entries), the Exif IFD (1 entry), then the artist, the date and the 8 pixels.
    const uint32_t ifd0 = 8, exif_ifd = ifd0 + 2 + 10 * 12 + 4, artist_at = exif_ifd + 2 + 12 + 4;
    // Odd-sized text gets a pad byte to keep the next offset even: a four-letter artist at 152
    // takes 5 bytes plus one, putting the date at 158.
    const uint32_t artist_size = uint32_t(artist.size() + 1), date_at = artist_at + artist_size + (artist_size & 1);
    const uint32_t date_size = uint32_t(date_time_original.size() + 1),
                   pixels_at = date_at + date_size + (date_size & 1);
    Bytes b = big ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    put16(b, 42, big);
    put32(b, ifd0, big);
    const uint32_t table[10][4] = {// tag, type, count, value
                                   {256, 3, 1, 4},          {257, 3, 1, 2}, {258, 3, 1, 8},
                                   {259, 3, 1, 1},          {262, 3, 1, 1}, {273, 4, 1, pixels_at},
                                   {277, 3, 1, 1},          {279, 4, 1, 8}, {0x013B, 2, artist_size, artist_at},
                                   {0x8769, 4, 1, exif_ifd}};
    put16(b, 10, big);
    for (const auto& e : table) {
        put16(b, e[0], big);
        put16(b, e[1], big);
        put32(b, e[2], big);
        // Written as 32 bits, a big-endian SHORT would land in the field's last two bytes, where
        // readers do not look.
        if (e[1] == 3) {
            put16(b, e[3], big);
            put16(b, 0, big);
        } else {
            put32(b, e[3], big);
        }
    }
    put32(b, 0, big);
    put16(b, 1, big);
    put16(b, 0x9003, big);
    put16(b, 2, big);
    put32(b, date_size, big);
    put32(b, date_at, big);
    put32(b, 0, big);
    b.insert(b.end(), artist.begin(), artist.end());
    // The closing zero, plus the pad byte that date_at allowed for.
    b.insert(b.end(), 1 + (artist_size & 1), 0);
    b.insert(b.end(), date_time_original.begin(), date_time_original.end());
    b.insert(b.end(), 1 + (date_size & 1), 0);
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(i * 30));
    return b;
}
