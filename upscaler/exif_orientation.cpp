// Finds the EXIF orientation of a JPEG, PNG or WebP file and turns an image upright by it.
//
// EXIF data is a small TIFF structure:
//   byte order   2 bytes  "II" little-endian or "MM" big-endian; every later integer uses it
//   magic        2 bytes  42
//   IFD0 offset  4 bytes  from the start of the structure
//   IFD0         count (2 bytes), then count entries of 12 bytes:
//                tag (2), type (2), value count (4), value or value offset (4)
// Orientation is tag 0x0112, type SHORT (3), count 1; its value sits in the first 2 bytes of the
// value field. Containers carry the structure as: JPEG APP1 segment after "Exif\0\0"; PNG chunk
// "eXIf"; WebP RIFF chunk "EXIF" (some writers keep the "Exif\0\0" prefix). A TIFF file is such a
// structure itself, but the library's TIFF decoder already turns its images upright, so TIFF
// files are reported upright here to keep them from being turned twice.
#include "upscaler/exif_orientation.h"

#include <cstdint>
#include <cstring>
#include <opencv2/core.hpp>

#include "upscaler/files.h"

namespace {

const uint16_t orientation_tag = 0x0112;
const uint16_t type_short = 3;
const int max_chunks = 100000;  // stops a loop over a crafted file with endless tiny chunks

// A window of the file in which the TIFF structure lies; every read is checked against it.
struct ExifBlock {
  std::FILE* file;
  uint64_t base;
  uint64_t length;
};

int read_at(std::FILE* f, uint64_t offset, void* out, size_t n) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return -1;
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return -1;
  return std::fread(out, 1, n, f) == n ? 0 : -1;
}

int read_block(const ExifBlock& b, uint64_t offset, void* out, size_t n) {
  if (offset > b.length || n > b.length - offset) return -1;
  return read_at(b.file, b.base + offset, out, n);
}

uint32_t get_u16(const unsigned char* p, bool big) {
  return big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
}

uint32_t get_u32(const unsigned char* p, bool big) {
  return big ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
             : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

uint32_t get_be32(const unsigned char* p) { return get_u32(p, true); }
uint32_t get_le32(const unsigned char* p) { return get_u32(p, false); }

int orientation_in_tiff(const ExifBlock& b) {
  unsigned char head[8];
  if (read_block(b, 0, head, 8) != 0) return 1;
  bool big;
  if (head[0] == 'I' && head[1] == 'I') big = false;
  else if (head[0] == 'M' && head[1] == 'M') big = true;
  else return 1;
  if (get_u16(head + 2, big) != 42) return 1;
  const uint64_t ifd = get_u32(head + 4, big);
  unsigned char count_bytes[2];
  if (read_block(b, ifd, count_bytes, 2) != 0) return 1;
  const uint32_t count = get_u16(count_bytes, big);
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char entry[12];
    if (read_block(b, ifd + 2 + 12ull * i, entry, 12) != 0) return 1;
    if (get_u16(entry, big) != orientation_tag) continue;
    if (get_u16(entry + 2, big) != type_short || get_u32(entry + 4, big) != 1) return 1;
    const uint32_t value = get_u16(entry + 8, big);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

// The block after an optional "Exif\0\0" prefix.
ExifBlock skip_exif_prefix(ExifBlock b) {
  unsigned char prefix[6];
  if (read_block(b, 0, prefix, 6) == 0 && std::memcmp(prefix, "Exif\0\0", 6) == 0) {
    b.base += 6;
    b.length -= 6;
  }
  return b;
}

int orientation_in_jpeg(std::FILE* f) {
  uint64_t pos = 2;
  for (int n = 0; n < max_chunks; ++n) {
    unsigned char m[4];
    if (read_at(f, pos, m, 4) != 0 || m[0] != 0xFF) return 1;
    if (m[1] == 0xFF) { ++pos; continue; }                  // fill byte before a marker
    if (m[1] == 0xDA || m[1] == 0xD9) return 1;             // image data or end: no EXIF before it
    const uint32_t length = m[2] << 8 | m[3];
    if (length < 2) return 1;
    if (m[1] == 0xE1 && length >= 8) {
      unsigned char id[6];
      if (read_at(f, pos + 4, id, 6) != 0) return 1;
      if (std::memcmp(id, "Exif\0\0", 6) == 0) return orientation_in_tiff({f, pos + 10, length - 8u});
    }
    pos += 2 + length;
  }
  return 1;
}

int orientation_in_png(std::FILE* f) {
  uint64_t pos = 8;
  for (int n = 0; n < max_chunks; ++n) {
    unsigned char h[8];
    if (read_at(f, pos, h, 8) != 0) return 1;
    const uint32_t length = get_be32(h);
    if (std::memcmp(h + 4, "eXIf", 4) == 0) return orientation_in_tiff(skip_exif_prefix({f, pos + 8, length}));
    if (std::memcmp(h + 4, "IEND", 4) == 0) return 1;
    pos += 12ull + length;  // length, type, data, CRC
  }
  return 1;
}

int orientation_in_webp(std::FILE* f) {
  uint64_t pos = 12;
  for (int n = 0; n < max_chunks; ++n) {
    unsigned char h[8];
    if (read_at(f, pos, h, 8) != 0) return 1;
    const uint32_t length = get_le32(h + 4);
    if (std::memcmp(h, "EXIF", 4) == 0) return orientation_in_tiff(skip_exif_prefix({f, pos + 8, length}));
    pos += 8ull + length + (length & 1u);  // chunks are padded to an even length
  }
  return 1;
}

}  // namespace

int exif_orientation_of_stream(std::FILE* f) {
  unsigned char head[12];
  if (f == nullptr || read_at(f, 0, head, sizeof head) != 0) return 1;
  if (head[0] == 0xFF && head[1] == 0xD8) return orientation_in_jpeg(f);
  if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return orientation_in_png(f);
  if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) return orientation_in_webp(f);
  return 1;
}

int exif_orientation_of_file(const char* path) {
  std::FILE* f = file_open_read(path);
  if (f == nullptr) return 1;
  const int orientation = exif_orientation_of_stream(f);
  std::fclose(f);
  return orientation;
}

int apply_exif_orientation(cv::Mat* image, int orientation) {
  if (orientation < 2 || orientation > 8) return 0;
  try {
    // Separate source and destination: the library transposes in place only square images.
    cv::Mat upright;
    switch (orientation) {
      case 2: cv::flip(*image, upright, 1); break;
      case 3: cv::rotate(*image, upright, cv::ROTATE_180); break;
      case 4: cv::flip(*image, upright, 0); break;
      case 5: cv::transpose(*image, upright); break;
      case 6: cv::rotate(*image, upright, cv::ROTATE_90_CLOCKWISE); break;
      case 7: cv::transpose(*image, upright); cv::flip(upright, upright, -1); break;
      default: cv::rotate(*image, upright, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    }
    *image = upright;
  } catch (const cv::Exception&) {
    return -1;
  }
  return 0;
}
