// Expansion of the escape-byte compressed payload form (read only; the store never writes it).
#include "bini/bini_codec.h"

// Form: byte 0 is the escape byte E; then items: a literal b != E; "E E" for one E; or a copy
// "E d L" of L bytes from d bytes back in the output, where d = 0 stands for d = E.
int64_t decompress_payload(std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return -1;
    const uint8_t escape = bytes[0];
    const uint8_t* in = bytes.data() + 1;
    const size_t n = bytes.size() - 1;
    std::vector<uint8_t> out;
    out.reserve(n + n / 2);
    size_t i = 0;
    while (i < n) {
        if (in[i] != escape) {
            out.push_back(in[i]);
            i += 1;
            continue;
        }
        if (i + 1 >= n) return -1;
        if (in[i + 1] == escape) {
            out.push_back(escape);
            i += 2;
            continue;
        }
        if (i + 2 >= n) return -1;
        size_t distance = in[i + 1] == 0 ? escape : in[i + 1];
        size_t length = in[i + 2];
        if (distance == 0 || distance > out.size()) return -1;
        // Byte by byte: a length over the distance repeats what this copy has just appended.
        size_t start = out.size() - distance;
        for (size_t k = 0; k < length; ++k) {
            uint8_t b = out[start + k];  // read before push_back may move the buffer
            out.push_back(b);
        }
        i += 3;
    }
    bytes.swap(out);
    return static_cast<int64_t>(bytes.size());
}
