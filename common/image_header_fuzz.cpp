// Fuzzes the image header reader with arbitrary files: it must stay inside them and report only sane sizes.
#include <cstddef>
#include <cstdint>

#include "common/image_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t width = -1, height = -1;
    HeaderSize result = read_header_size_in_memory(data, size, &width, &height);
    if (result == header_size_read &&
        (width < 1 || height < 1 || width > header_largest_side || height > header_largest_side))
        __builtin_trap();
    if (result != header_size_read && (width != -1 || height != -1)) __builtin_trap();
    if (result == header_read_failed) __builtin_trap();  // memory never fails to read
    return 0;
}
