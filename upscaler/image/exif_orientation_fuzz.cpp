// Fuzzes the EXIF block reader and the orientation reset with arbitrary blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "upscaler/image/exif_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> block(data, data + size);
    const int orientation = exif_orientation(block);
    if (orientation < 1 || orientation > 8) __builtin_trap();
    exif_set_upright(&block);
    if (block.size() != size || exif_orientation(block) != 1) __builtin_trap();
    return 0;
}
