// The width and height of the picture the up-scaler will decode from an image file, for each format it reads, from
// a few reads at chosen offsets: no system, no decoder, never the whole file. Both systems' front ends measure
// pictures with it, so that the large-image question is asked of what will be enlarged.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the bytes come from: up to n bytes at offset into out, returning how many were read (fewer at the end of
// the file) or -1 when reading failed.
struct HeaderSource {
    void* context;
    int64_t (*read_at)(void* context, uint64_t offset, unsigned char* out, size_t n);
};

enum HeaderSize {
    header_size_read = 0,  // *width and *height hold the size
    header_size_unknown,   // a format the up-scaler reads, but its size is not where it should be, or is not sane
    header_not_an_image,   // no format the up-scaler reads begins this way
    header_read_failed,    // the source reported a read failure
};

// Sizes above this are no size any decoder could hold, and their product would overflow: reported as unknown.
constexpr int64_t header_largest_side = 0x7fffffff;

HeaderSize read_header_size(const HeaderSource& source, int64_t* width, int64_t* height);

// The same over bytes in memory, as the tests and the fuzzer give them.
HeaderSize read_header_size_in_memory(const unsigned char* data, size_t size, int64_t* width, int64_t* height);
