// Builds small image files the library's own writers cannot make, for the up-scaler's tests.
#include "test_support/upscaler/test_files.h"

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/demux.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "test_support/upscaler/test_images.h"

namespace {

// Assembles PNG, GIF, TIFF, JPEG, WebP and BMP files as byte vectors, and reads samples and
// metadata back from files on disk. Some builders drive libpng, giflib or libtiff and gather the
// output through callbacks or a scratch file; others write headers by hand, so that fields can
// claim what an encoder would not. Hand-made PNG parts share one path: fields go in big-endian,
// chunk() frames them, and after_ihdr() splices a chunk into a finished file. Hand-written TIFF,
// WebP and BMP fields are little-endian instead. The metadata readers clear their outputs first,
// so an unreadable file leaves them empty.
void put32be(Bytes& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// Copies exactly four characters and no closing zero, so tag must point to at least four.
void put_tag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// An XYZType element of an ICC profile: signature, 4 reserved bytes, X, Y, Z as s15Fixed16.
Bytes xyz_element(double x, double y, double z) {
    Bytes b;
    put_tag(b, "XYZ ");
    put32be(b, 0);
    // Adding 0.5 before the cast rounds a positive value to the nearest 1/65536: 0.9642 gives
    // 63190, or 0xF6D6. The cast passes through int32_t because converting a negative double
    // straight to an unsigned type is undefined, and the red colorant has a negative Z.
    for (double v : {x, y, z}) put32be(b, uint32_t(int32_t(v * 65536.0 + 0.5)));
    return b;
}

// Frames data as a PNG chunk: big-endian data length, four-letter type, the data, then a CRC. An
// empty data vector still gives a well-formed chunk of 12 bytes.
Bytes chunk(const char* type, const Bytes& data) {
    Bytes c;
    put32be(c, uint32_t(data.size()));
    put_tag(c, type);
    c.insert(c.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length field, hence the 4 bytes skipped at
    // the front.
    put32be(c, uint32_t(crc32(0, c.data() + 4, uInt(c.size() - 4))));
    return c;
}

Bytes after_ihdr(const Bytes& png, const Bytes& inserted) {
    // Signature 8, then IHDR's length 4, type 4, data 13 and CRC 4: the next chunk starts at byte
    // 33. The input must be a PNG of at least that size. Inserting here puts the chunk ahead of
    // PLTE and IDAT, as iCCP requires.
    const size_t at = 8 + 4 + 4 + 13 + 4;
    Bytes out(png.begin(), png.begin() + at);
    out.insert(out.end(), inserted.begin(), inserted.end());
    out.insert(out.end(), png.begin() + at, png.end());
    return out;
}

// giflib's write callback. UserData is the vector handed to EGifOpen, and the return value must
// equal n, since giflib takes a smaller count as a failed write.
int gif_out(GifFileType* gif, const GifByteType* data, int n) {
    Bytes* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// libpng's write callback; the io pointer is the vector given to png_set_write_fn, which must
// outlive the write struct.
void png_out(png_structp png, png_bytep data, png_size_t n) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Empty because the vector holds no buffered output. It still has to be passed: given a null flush
// callback, libpng falls back to its stdio one, which would treat the vector's address as a FILE*.
void png_flush(png_structp) {}

}  // namespace

Bytes wide_gamut_icc_profile() {
    // Display P3's primaries (D50-adapted), as XYZ of the red, green and blue colorants.
    const Bytes elements[4] = {xyz_element(0.9642, 1.0, 0.8249), xyz_element(0.5151, 0.2412, -0.0011),
                               xyz_element(0.2920, 0.6922, 0.0419), xyz_element(0.1571, 0.0666, 0.7841)};
    // Same order as elements above: the table below pairs tag i with the i-th 20-byte element, so
    // reordering one list alone would swap colorants.
    const char* tags[4] = {"wtpt", "rXYZ", "gXYZ", "bXYZ"};
    // The header is 128 bytes, the tag count 4 and each table entry 12, so the elements start at
    // 180; four of 20 bytes bring the profile to 260.
    const uint32_t table_end = 128 + 4 + 4 * 12, size = table_end + 4 * 20;
    Bytes p;
    put32be(p, size);
    put32be(p, 0);           // preferred CMM: none
    put32be(p, 0x02100000);  // version 2.1
    put_tag(p, "mntr");
    put_tag(p, "RGB ");
    put_tag(p, "XYZ ");
    p.insert(p.end(), {0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0});  // 2026-01-01 00:00:00
    put_tag(p, "acsp");
    // 40 bytes are written so far; zero-filling up to 64 puts the rendering intent at its fixed
    // offset.
    p.resize(64, 0);  // platform, flags, device maker, model, attributes
    put32be(p, 0);    // perceptual intent
    // The same s15Fixed16 numbers as the wtpt element: 0xF6D6 is 0.9642, 0x00010000 is 1.0 and
    // 0xD32D is 0.8249.
    p.insert(p.end(), {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D});  // D50
    p.resize(128, 0);
    put32be(p, 4);
    for (int i = 0; i < 4; ++i) {
        put_tag(p, tags[i]);
        // Offsets count from the start of the profile: 180, 200, 220 and 240.
        put32be(p, table_end + 20u * uint32_t(i));
        put32be(p, 20);
    }
    for (const Bytes& e : elements) p.insert(p.end(), e.begin(), e.end());
    return p;
}

Bytes jpeg_with_icc(const Bytes& jpeg, const Bytes& profile) {
    // Keeps the two SOI bytes first, since a JPEG must open with them; the rest of the input
    // follows the new marker unchanged.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    // The length counts its own 2 bytes, the 12-byte identifier and the 2 piece numbers, but not
    // the marker bytes FF E2. A 260-byte profile gives 276, written 01 14. The field has 16 bits,
    // so a profile may have at most 65519 bytes.
    const size_t length = 2 + 12 + 2 + profile.size();
    out.insert(out.end(), {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length)});
    const char id[] = "ICC_PROFILE";
    out.insert(out.end(), id, id + sizeof id);  // with its closing zero
    out.insert(out.end(), {1, 1});              // piece 1 of 1
    out.insert(out.end(), profile.begin(), profile.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes png_with_icc(const Bytes& png, const Bytes& profile) {
    // compressBound gives the worst-case size for the buffer; compress then overwrites packed_size
    // with the real one, and the resize drops the unused tail that would otherwise follow the zlib
    // stream.
    uLongf packed_size = compressBound(uLong(profile.size()));
    Bytes packed(packed_size);
    compress(packed.data(), &packed_size, profile.data(), uLong(profile.size()));
    packed.resize(packed_size);
    Bytes data = {'w', 'i', 'd', 'e', 0, 0};  // name, its zero, compression method 0
    data.insert(data.end(), packed.begin(), packed.end());
    return after_ihdr(png, chunk("iCCP", data));
}

// Writes frames through giflib into out, all drawing on one global palette. Each frame's indices
// must hold width x height entries. giflib writes as it is called, so the version, the screen,
// then each frame's extension, descriptor and rows must come in this order.
Bytes gif_file(int width, int height, const std::vector<uint8_t>& rgb_palette, const std::vector<GifFrame>& frames) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gif_out, &error);
    const int colours = int(rgb_palette.size() / 3);
    // GIF colour tables have power-of-two sizes, and GifMakeMapObject refuses others. Five colours
    // give bits = 3 and a table of 8; a single colour still gets a table of 2.
    int bits = 1;
    while ((1 << bits) < colours) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    for (int i = 0; i < colours; ++i)
        map->Colors[i] = {rgb_palette[3 * i], rgb_palette[3 * i + 1], rgb_palette[3 * i + 2]};
    // Selects GIF89a, the version that defines graphics control extensions. It has to come before
    // the screen descriptor, which writes the version stamp.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, bits, 0, map);
    for (const GifFrame& f : frames) {
        // The delay of 10 is in hundredths of a second, so 100 ms a frame. A transparent index of
        // -1 is giflib's value for none and leaves the transparency flag unset.
        GraphicsControlBlock gcb = {DISPOSAL_UNSPECIFIED, false, 10, f.transparent};
        GifByteType extension[4];
        EGifGCBToExtension(&gcb, extension);
        // A graphics control extension applies to the image that follows it, so it goes out before
        // the descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        // The null colour map makes the frame use the global palette. The interlace flag only
        // marks the frame: giflib stores lines in the order they are given, which is why the rows
        // are reordered below.
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
        std::vector<int> order;
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        if (f.interlaced) {
            // The four GIF passes take every 8th row from 0, every 8th from 4, every 4th from 2
            // and every 2nd from 1. For height 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, so
            // each row appears once.
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < f.height; y += step[pass]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order)
            EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data()) + size_t(y) * f.width, f.width);
    }
    // Closing writes the trailer byte and frees gif, so out is a complete file only after this
    // call.
    EGifCloseFile(gif, &error);
    // giflib made its own copy of the map for the screen, so this one is still ours to free.
    GifFreeMapObject(map);
    return out;
}

Bytes png_file(const PngLayout& layout) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error callback given, libpng reports an error by jumping here. The layouts come from
    // tests, so a bad one stops the run instead of yielding a broken file.
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, &out, png_out, png_flush);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bits, layout.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes whole triples only; one or two bytes left at the end are ignored.
    for (size_t i = 0; i + 2 < layout.rgb_palette.size(); i += 3)
        palette.push_back({layout.rgb_palette[i], layout.rgb_palette[i + 1], layout.rgb_palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    std::vector<png_byte> alphas;
    png_color_16 value = {};
    // tRNS has two forms. For a palette it is one 8-bit alpha per entry from index 0, and entries
    // past the end of the list stay opaque; for grey or RGB it is a single sample value that
    // counts as transparent.
    if (layout.colour_type == PNG_COLOR_TYPE_PALETTE) {
        for (uint16_t a : layout.trns) alphas.push_back(png_byte(a));
        if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    } else if (!layout.trns.empty()) {
        value.gray = layout.trns[0];
        if (layout.trns.size() == 3) {
            value.red = layout.trns[0];
            value.green = layout.trns[1];
            value.blue = layout.trns[2];
        }
        png_set_tRNS(png, info, nullptr, 1, &value);
    }
    png_write_info(png, info);
    // The row size comes from the data, not from width and depth: 18 bytes over 2 rows is 9 a row.
    // So packed must hold exactly height rows, each padded to a whole byte when samples are
    // narrower than 8 bits.
    const size_t row_bytes = layout.packed.size() / size_t(layout.height);
    for (int y = 0; y < layout.height; ++y) png_write_row(png, layout.packed.data() + size_t(y) * row_bytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// libtiff writes to a named file here, so the TIFF goes to a scratch folder, is read back once
// closed, and the folder is removed. The order of the fields matters: libtiff checks or sizes some
// of them by fields set earlier.
Bytes tiff_file(const TiffLayout& layout) {
    const std::string dir = make_scratch_dir(), path = dir + "/file.tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(layout.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(layout.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(layout.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(layout.samples));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip as high as the image, so that strip 0 takes all of packed in a single write.
    if (layout.tile_side == 0) TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(layout.height));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, layout.orientation);
    if (layout.extra != 0xFFFF) {
        // Must follow SAMPLESPERPIXEL, because libtiff rejects more extra samples than the image
        // has samples.
        const uint16_t extra[1] = {layout.extra};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (!layout.colormap.empty()) {
        // The three tables lie one after another. libtiff reads 2^bits entries from each, going by
        // the BITSPERSAMPLE set above: 8 bits need n = 256, so 768 values in all.
        const size_t n = layout.colormap.size() / 3;
        TIFFSetField(tif, TIFFTAG_COLORMAP, layout.colormap.data(), layout.colormap.data() + n,
                     layout.colormap.data() + 2 * n);
    }
    if (!layout.icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(layout.icc.size()), layout.icc.data());
    if (layout.compression == COMPRESSION_JPEG) {
        // The JPEG codec's own fields, such as JPEGCOLORMODE, exist only once this compression is
        // set. Any other compression value in the layout is not passed on, which leaves the file
        // uncompressed.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        if (layout.photometric == PHOTOMETRIC_YCBCR) {
            TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, uint16_t(2), uint16_t(2));
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // libtiff takes RGB and converts
        }
    }
    if (layout.tile_side == 0) {
        TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(layout.packed.data()), tmsize_t(layout.packed.size()));
    } else {
        // TIFF tile sides must be multiples of 16.
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, layout.tile_side);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, layout.tile_side);
        // Bytes a pixel, so the tiled path needs pixels of whole bytes: 3 samples of 8 bits give
        // 3.
        const size_t pixel = size_t(layout.samples * layout.bits / 8), row = size_t(layout.width) * pixel;
        std::vector<uint8_t> tile(size_t(layout.tile_side) * layout.tile_side * pixel);
        for (uint32_t y0 = 0; y0 < uint32_t(layout.height); y0 += layout.tile_side)
            for (uint32_t x0 = 0; x0 < uint32_t(layout.width); x0 += layout.tile_side) {
                // Tiles at the right and bottom edges are stored at full size. Clearing first
                // keeps the previous tile's pixels out of their unused part.
                std::fill(tile.begin(), tile.end(), 0);
                for (uint32_t y = y0; y < std::min(y0 + layout.tile_side, uint32_t(layout.height)); ++y) {
                    // Columns that lie inside the image: width 100 with tiles of 64 gives 64 for
                    // the first tile and 36 for the second. The copy steps a full tile row in the
                    // target but an image row in the source.
                    const size_t cols = std::min<size_t>(layout.tile_side, size_t(layout.width) - x0);
                    std::memcpy(tile.data() + (y - y0) * layout.tile_side * pixel,
                                layout.packed.data() + y * row + x0 * pixel, cols * pixel);
                }
                TIFFWriteTile(tif, tile.data(), x0, y0, 0, 0);
            }
    }
    // Closing writes the directory, so the file can be read back only after this.
    TIFFClose(tif);
    const Bytes bytes = read_bytes(path);
    remove_tree(dir);
    return bytes;
}

void png_metadata(const std::string& path, Bytes* icc, Bytes* exif) {
    icc->clear();
    exif->clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng errors land here, a file that is not a PNG included. Whatever was not yet copied
    // stays empty.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return;
    }
    png_init_io(png, f);
    // Reads chunks up to the first IDAT, so a profile or Exif block placed after the image data is
    // not seen.
    png_read_info(png, info);
    png_charp name;
    int compression;
    png_bytep profile;
    png_uint_32 size;
    // The profile's memory belongs to info, so it is copied before the read struct is destroyed;
    // the same holds for the Exif block.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &size)) icc->assign(profile, profile + size);
    png_bytep block;
    if (png_get_eXIf_1(png, info, &size, &block)) exif->assign(block, block + size);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
}

cv::Mat png_samples(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return cv::Mat();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    cv::Mat m;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return cv::Mat();
    }
    png_init_io(png, f);
    // PNG stores 16-bit samples big-endian and colours as RGB; the two transforms give a
    // little-endian host's order and OpenCV's BGR. No expanding transform is asked for, so the
    // channel count stays as stored.
    png_read_png(png, info, PNG_TRANSFORM_SWAP_ENDIAN | PNG_TRANSFORM_BGR, nullptr);
    const int depth = png_get_bit_depth(png, info) == 16 ? CV_16U : CV_8U;
    const int channels = png_get_channels(png, info);
    // Palette images and depths below 8 bits have no direct Mat form here, so m stays empty for
    // them.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) >= 8) {
        m.create(int(png_get_image_height(png, info)), int(png_get_image_width(png, info)),
                 CV_MAKETYPE(depth, channels));
        png_bytepp rows = png_get_rows(png, info);
        // Copied row by row because libpng allocates rows separately. A row of 5 BGRA pixels at 16
        // bits is 5 x 8 = 40 bytes.
        for (int y = 0; y < m.rows; ++y) std::memcpy(m.ptr(y), rows[y], m.cols * m.elemSize());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return m;
}

// Lays the file out as an 8-byte header, the data block, then the directory. The tag values are
// written as given and are not checked against data_size.
Bytes tiff_with_blocks(const TiffBlocks& b) {
    struct Entry {
        uint16_t tag, type;  // 3 SHORT, 4 LONG
        uint32_t value;
    };
    const bool tiled = b.tile_width > 0;
    const uint32_t data_at = 8, data_size = b.data_size;
    std::vector<Entry> entries = {
        {256, 4, b.width}, {257, 4, b.height}, {258, 3, b.bits}, {259, 3, 1}, {262, 3, b.photometric}};
    // TIFF wants directory entries in ascending tag order, which is why the strip tags are added
    // in two steps around 277 and the tile tags come before 339.
    if (!tiled) entries.push_back({273, 4, data_at});
    entries.push_back({277, 3, 1});
    if (!tiled) entries.insert(entries.end(), {{278, 4, b.rows_per_strip}, {279, 4, data_size}});
    if (tiled)
        entries.insert(entries.end(),
                       {{322, 4, b.tile_width}, {323, 4, b.tile_rows}, {324, 4, data_at}, {325, 4, data_size}});
    entries.push_back({339, 3, b.format});
    Bytes out = {'I', 'I', 42, 0};
    const auto put16 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    const auto put32 = [&](uint32_t v) {
        out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    // The directory starts right behind the data: with the default 16 bytes, at 24.
    put32(data_at + data_size);
    out.insert(out.end(), data_size, 0x55);
    put16(uint32_t(entries.size()));
    for (const Entry& e : entries) {
        put16(e.tag);
        put16(e.type);
        // Each entry has a count of 1, so its value fits in the entry itself and needs no offset.
        put32(1);
        if (e.type == 3) {
            // A SHORT fills the first two bytes of the 4-byte value field; the zeros after it keep
            // the entry at 12 bytes.
            put16(e.value);
            put16(0);
        } else {
            put32(e.value);
        }
    }
    // A next-directory offset of 0 marks this directory as the last.
    put32(0);
    return out;
}

Bytes animated_webp_file(int width, int height, const std::vector<Bytes>& still_frames) {
    return animated_webp_on_canvas(width, height, width, height, still_frames);
}

Bytes animated_webp_on_canvas(int canvas_width, int canvas_height, int width, int height,
                              const std::vector<Bytes>& still_frames) {
    const auto le = [](Bytes& b, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    const auto add_chunk = [&](Bytes& b, const char* tag, const Bytes& data) {
        b.insert(b.end(), tag, tag + 4);
        le(b, uint32_t(data.size()), 4);
        b.insert(b.end(), data.begin(), data.end());
        // RIFF chunks start at even offsets. The padding byte is not counted in the size: 5 bytes
        // of data give size 5 and one zero after them.
        if (data.size() & 1) b.push_back(0);
    };
    Bytes body = {'W', 'E', 'B', 'P'};
    Bytes vp8x;
    le(vp8x, 0x02, 4);  // flags: animation
    // Sizes are stored less one in 24 bits, so a width of 100 is written as 63 00 00; zero cannot
    // be expressed.
    le(vp8x, uint32_t(canvas_width - 1), 3);
    le(vp8x, uint32_t(canvas_height - 1), 3);
    add_chunk(body, "VP8X", vp8x);
    Bytes anim;
    le(anim, 0, 4);  // background colour
    le(anim, 0, 2);  // loop for ever
    add_chunk(body, "ANIM", anim);
    for (const Bytes& still : still_frames) {
        Bytes frame;
        le(frame, 0, 3);  // x / 2
        le(frame, 0, 3);  // y / 2
        le(frame, uint32_t(width - 1), 3);
        le(frame, uint32_t(height - 1), 3);
        le(frame, 100, 3);                                           // milliseconds
        frame.push_back(0x02);                                       // no blending, no disposal
        // Skips RIFF, the file size and WEBP, 12 bytes together. The still must be a simple WebP:
        // an extended one would bring its VP8X chunk into the frame, where the format has no place
        // for it.
        frame.insert(frame.end(), still.begin() + 12, still.end());  // the still file's image chunk
        add_chunk(body, "ANMF", frame);
    }
    Bytes out = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out the first 8 bytes of the file but counts the WEBP tag, which is
    // already in body.
    le(out, uint32_t(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void jpeg_metadata(const std::string& path, Bytes* icc, Bytes* exif) {
    icc->clear();
    exif->clear();
    const Bytes f = read_bytes(path);
    static const char icc_mark[] = "ICC_PROFILE";  // with its zero, then the marker's number and the count
    size_t at = 2;
    // Walks the marker segments after SOI and stops at start of scan (DA), where compressed data
    // begins, or at any byte that is not a marker's FF.
    while (at + 4 <= f.size() && f[at] == 0xFF && f[at + 1] != 0xDA) {
        // Big-endian, and counts its own two bytes. A 260-byte profile in one marker has length
        // 276, leaves 274 bytes of data, and after the 14-byte prefix gives the 260 back.
        const size_t length = size_t(f[at + 2]) << 8 | f[at + 3];
        const uint8_t* data = f.data() + at + 4;
        const size_t size = length - 2;
        // A segment that runs past the end of the file ends the scan; what earlier segments gave
        // is kept.
        if (at + 2 + length > f.size()) return;
        if (f[at + 1] == 0xE1 && size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0)
            exif->assign(data + 6, data + size);
        // Pieces are joined in file order without looking at their numbers, so they must already
        // stand in sequence. Exif differs: a later marker replaces an earlier one.
        if (f[at + 1] == 0xE2 && size >= 14 && std::memcmp(data, icc_mark, 12) == 0)
            icc->insert(icc->end(), data + 14, data + size);
        at += 2 + length;
    }
}

void webp_metadata(const std::string& path, Bytes* icc, Bytes* exif) {
    icc->clear();
    exif->clear();
    const Bytes f = read_bytes(path);
    // The demuxer works on these bytes without copying them, so f has to outlive it.
    const WebPData data = {f.data(), f.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) return;
    WebPChunkIterator chunk;
    // Chunk numbers start at 1, so this asks for the first ICCP chunk. Its bytes belong to the
    // file buffer and are copied out.
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk))
        icc->assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk))
        exif->assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    WebPDemuxDelete(demux);
}

Bytes flat_grey_png(int width, int height) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, &out, png_out, png_flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Identical zero rows pack well without any filter, so trying filters would only cost time on
    // large pictures.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
    // One row serves for the whole image: 20000 x 20000 samples need a buffer of only 20000 bytes.
    const std::vector<png_byte> row(size_t(width), 0);
    for (int y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes png_header_claiming(uint32_t width, uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32be(header, width);
    put32be(header, height);
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, deflate, no filter choice, no interlace
    // chunk() gives both chunks correct CRCs, so the header itself reads as intact. The zeros
    // cannot open a zlib stream, whose first byte must have 8 in its low four bits.
    const Bytes ihdr = chunk("IHDR", header), idat = chunk("IDAT", Bytes(16, 0));
    out.insert(out.end(), ihdr.begin(), ihdr.end());
    out.insert(out.end(), idat.begin(), idat.end());
    return out;
}

Bytes bmp_file(const BmpLayout& l) {
    const auto le = [](Bytes& b, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    // The core header has 16-bit sizes and no fields for compression, colour count or direction,
    // so top_down has no effect on it. Readers infer 2^bits palette entries, so the palette should
    // have that many.
    const bool core = l.header == 12;
    Bytes info;
    le(info, l.header, 4);
    if (core) {
        le(info, uint32_t(l.width), 2);
        le(info, uint32_t(l.height), 2);
        le(info, 1, 2);
        le(info, uint32_t(l.bits), 2);
    } else {
        le(info, uint32_t(l.width), 4);
        // A negative height marks rows stored top first: -2 goes out as FE FF FF FF.
        le(info, uint32_t(l.top_down ? -l.height : l.height), 4);
        le(info, 1, 2);
        le(info, uint32_t(l.bits), 2);
        le(info, l.compression, 4);
        le(info, 0, 4);     // image size: may be 0 when not compressed
        le(info, 2835, 4);  // 72 dots an inch
        le(info, 2835, 4);
        le(info, uint32_t(l.bgr_palette.size() / 3), 4);
        le(info, 0, 4);
        // Larger headers hold the masks inside, at bytes 40 to 55; masks not given are written as
        // 0.
        if (l.header > 40)
            for (size_t i = 0; i < 4; ++i) le(info, i < l.masks.size() ? l.masks[i] : 0, 4);
        if (l.header > 56) le(info, 0x73524742, 4);  // 'sRGB'
        // Fills the remaining fields with zeros up to the declared size, so that the palette
        // starts where a reader expects it.
        info.resize(l.header, 0);
    }
    // After a 40-byte header the masks lie outside it, but they stay in info and so count towards
    // the pixel offset.
    if (l.header == 40)
        for (uint32_t mask : l.masks) le(info, mask, 4);
    for (size_t i = 0; i + 2 < l.bgr_palette.size(); i += 3) {
        info.insert(info.end(), l.bgr_palette.begin() + long(i), l.bgr_palette.begin() + long(i) + 3);
        if (!core) info.push_back(0);
    }
    Bytes pixels;
    for (const std::vector<uint8_t>& row : l.rows) {
        pixels.insert(pixels.end(), row.begin(), row.end());
        // Pads the running total, which pads each row because earlier rows already ended on a
        // multiple of 4: a 9-byte row becomes 12. A run-length stream is not aligned by rows and
        // is left as it is.
        if (l.compression != 1) pixels.resize((pixels.size() + 3) / 4 * 4, 0);
    }
    Bytes out = {'B', 'M'};
    // The file header takes 14 bytes. With a 40-byte header, no palette and two padded rows of 12,
    // the file size is 78 and the pixel offset 54.
    le(out, uint32_t(14 + info.size() + pixels.size()), 4);
    le(out, 0, 4);
    le(out, uint32_t(14 + info.size()), 4);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}
