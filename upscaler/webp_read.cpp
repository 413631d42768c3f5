// Takes the ICC profile and EXIF block out of a WebP file with libwebp's demuxer.
#include <webp/demux.h>

#include <cstring>

#include "upscaler/image_decode.h"

namespace {

Bytes chunk_bytes(WebPDemuxer* demux, const char* fourcc) {
  Bytes bytes;
  WebPChunkIterator it;
  if (WebPDemuxGetChunk(demux, fourcc, 1, &it)) bytes.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
  WebPDemuxReleaseChunkIterator(&it);
  return bytes;
}

}  // namespace

void read_webp_metadata(const Bytes& file, DecodedImage* image) {
  const WebPData data = {file.data(), file.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  if (demux == nullptr) return;
  image->icc = chunk_bytes(demux, "ICCP");
  image->exif = chunk_bytes(demux, "EXIF");
  WebPDemuxDelete(demux);
  // Some writers keep JPEG's "Exif\0\0" before the TIFF structure.
  if (image->exif.size() >= 6 && std::memcmp(image->exif.data(), "Exif\0\0", 6) == 0)
    image->exif.erase(image->exif.begin(), image->exif.begin() + 6);
}
