// libFuzzer target: bini_decode over arbitrary images, as given and with their checksum made to match.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bini/bini_codec.h"
#include "bini/store.h"
#include "bini/test_images.h"

static void decode_once(std::vector<uint8_t> image) {
    BiniStore store;
    bini_decode(image, store, store.scramble_key);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    decode_once(image);
    // Random bytes almost never pass the checksum; the second run lets the payload reader,
    // the unscrambler and the decompressor see every mutation.
    refresh_checksum(image);
    decode_once(image);
    return 0;
}
