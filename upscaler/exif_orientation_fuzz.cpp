// Fuzzes the EXIF orientation reader with arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "upscaler/exif_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f == nullptr) return 0;
  const int orientation = exif_orientation_of_stream(f);
  std::fclose(f);
  if (orientation < 1 || orientation > 8) __builtin_trap();
  return 0;
}
