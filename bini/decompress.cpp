// Expansion of the escape-byte compressed payload form (read only; the store never writes it).
#include "bini/bini_codec.h"

// Form: byte 0 is the escape byte E; then items: a literal b != E; "E E" for one E; or a copy
// "E d L" of L bytes from d bytes back in the output, where d = 0 stands for d = E.
//
// Two passes: the first checks every item and sizes the output, so a malformed form is refused
// before anything is allocated and the second pass can write without bounds checks.

namespace {

size_t copy_distance(uint8_t byte, uint8_t escape) { return byte == 0 ? escape : byte; }

int64_t expanded_size(const uint8_t* in, size_t n, uint8_t escape) {
    uint64_t size = 0;
    size_t i = 0;
    while (i < n) {
        if (in[i] != escape) {
            size += 1;
            i += 1;
        } else if (i + 1 < n && in[i + 1] == escape) {
            size += 1;
            i += 2;
        } else {
            if (i + 2 >= n) return -1;  // item cut off by the end
            size_t distance = copy_distance(in[i + 1], escape);
            if (distance == 0 || distance > size) return -1;  // reaches before the output
            size += in[i + 2];
            i += 3;
        }
    }
    return static_cast<int64_t>(size);
}

void expand(const uint8_t* in, size_t n, uint8_t escape, uint8_t* out) {
    size_t pos = 0;
    size_t i = 0;
    while (i < n) {
        if (in[i] != escape) {
            out[pos++] = in[i];
            i += 1;
        } else if (in[i + 1] == escape) {
            out[pos++] = escape;
            i += 2;
        } else {
            // Byte by byte: a length over the distance repeats what this copy has just written.
            size_t from = pos - copy_distance(in[i + 1], escape);
            for (size_t k = 0, length = in [i + 2]; k < length; ++k) out[pos++] = out[from + k];
            i += 3;
        }
    }
}

}  // namespace

int64_t decompress_payload(std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return -1;
    const uint8_t escape = bytes[0];
    int64_t size = expanded_size(bytes.data() + 1, bytes.size() - 1, escape);
    if (size < 0) return -1;
    std::vector<uint8_t> out(static_cast<size_t>(size));
    expand(bytes.data() + 1, bytes.size() - 1, escape, out.data());
    bytes.swap(out);
    return size;
}
