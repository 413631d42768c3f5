// Prints encode and decode speed of settings files of about 1, 10 and 100 MB, plain and compressed,
// with the cost per byte so that linear growth shows at a glance.
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <string>
#include <vector>
#include <time.h>

#include "bini/bini_codec.h"
#include "bini/store.h"
#include "bini/test_images.h"

namespace {

const uint8_t no_key[9] = {};

// About 90 bytes per entry on disk: a third each of ints, doubles and ~200-byte path strings.
void fill_store(BiniStore& store, size_t target_bytes) {
    size_t entries = target_bytes / 90;
    char key[32], section[32];
    for (size_t i = 0; i < entries; ++i) {
        std::snprintf(key, sizeof key, "key%08zu", i);
        std::snprintf(section, sizeof section, "section%02zu", i % 64);
        if (i % 3 == 0) {
            store_set_int(store, section, key, static_cast<int64_t>(i * 2654435761u));
        } else if (i % 3 == 1) {
            store_set_double(store, section, key, static_cast<double>(i) / 7.0);
        } else {
            std::string value = "/home/user/Pictures/holiday/" + std::to_string(i);
            while (value.size() < 200) value += "/photo_" + std::to_string(i * 31 % 1000) + ".png";
            store_set_string(store, section, key, value);
        }
    }
}

// Process CPU time, not wall time: the figures stay steady on a machine shared with other work.
double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// A fresh image each run, as a save makes one.
double best_encode_seconds(const BiniStore& store, int runs, std::vector<uint8_t>& image) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        std::vector<uint8_t> fresh;
        double start = cpu_seconds();
        bini_encode(store, false, no_key, fresh);
        best = std::min(best, cpu_seconds() - start);
        image.swap(fresh);
    }
    return best;
}

// The copy of the image (decoding consumes it) and the store's destruction are not timed.
double best_decode_seconds(const std::vector<uint8_t>& image, int runs, int64_t& records) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        std::vector<uint8_t> copy = image;
        BiniStore store;
        double start = cpu_seconds();
        records = bini_decode(copy, store, no_key);
        best = std::min(best, cpu_seconds() - start);
    }
    return best;
}

void print_row(const char* form, double file_mb, double payload_mb, double encode_s, double decode_s, int64_t records) {
    char encode[32] = "-", encode_ns[32] = "-";
    if (encode_s > 0) {
        std::snprintf(encode, sizeof encode, "%.0f", file_mb / encode_s);
        std::snprintf(encode_ns, sizeof encode_ns, "%.2f", encode_s * 1e9 / (file_mb * 1e6));
    }
    std::printf("%-11s %9.2f %11.2f %10lld %12s %12s %12.0f %12.2f\n", form, file_mb, payload_mb,
                static_cast<long long>(records), encode, encode_ns, file_mb / decode_s,
                decode_s * 1e9 / (payload_mb * 1e6));
}

}  // namespace

int main() {
    // Freed memory stays in the process, so every size is timed with a warm allocator instead of
    // the 1 MB runs reusing memory while the larger ones pay the kernel for fresh pages each run.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, -1);
    std::printf("%-11s %9s %11s %10s %12s %12s %12s %12s\n", "form", "file MB", "expanded MB", "records", "encode MB/s",
                "encode ns/B", "decode MB/s", "decode ns/B*");
    for (size_t mb : {1, 10, 100}) {
        BiniStore store;
        fill_store(store, mb * 1000 * 1000);
        int runs = mb >= 10 ? 3 : 10;
        std::vector<uint8_t> image;
        double encode_s = best_encode_seconds(store, runs, image);
        int64_t records = 0;
        double decode_s = best_decode_seconds(image, runs, records);
        double file_mb = image.size() / 1e6;
        print_row("plain", file_mb, file_mb, encode_s, decode_s, records);

        std::vector<uint8_t> payload(image.begin() + 30, image.end());
        std::vector<uint8_t> packed = image_of_payload(compress_payload(payload), true, false);
        decode_s = best_decode_seconds(packed, runs, records);
        print_row("compressed", packed.size() / 1e6, file_mb, 0, decode_s, records);
    }
    std::printf("* decode time per expanded payload byte; flat down the column means linear cost.\n");
    return 0;
}
