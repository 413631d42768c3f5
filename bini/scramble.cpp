// Scrambling of a stored payload with the store's key, and its reverse.
#include "bini/bini_codec.h"
#include "bini/bini_format.h"

// Changes each byte in place: complement, XOR with the repeating key, then add 8 times the
// position modulo 256. unscramble_payload undoes the steps in reverse order. A key whose first
// byte is zero skips the XOR altogether.
void scramble_payload(uint8_t* bytes, size_t size, const uint8_t* key) {
    bool keyed = key[0] != 0;
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = static_cast<uint8_t>(~bytes[i]);
        if (keyed) b ^= key[i % bini_key_size];
        bytes[i] = static_cast<uint8_t>(b + 8 * i);
    }
}

void unscramble_payload(uint8_t* bytes, size_t size, const uint8_t* key) {
    bool keyed = key[0] != 0;
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = static_cast<uint8_t>(bytes[i] - 8 * i);
        if (keyed) b ^= key[i % bini_key_size];
        bytes[i] = static_cast<uint8_t>(~b);
    }
}
