// Conversion job figures: time from a drop to the up-scaler's start for a 50-megapixel JPEG, 1000 tiny jobs through
// the queue beside the same runs started directly, the memory of 100,000 waiting jobs, and how soon a folder of
// 10,000 images yields its first path.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "convert/conversion_plan.h"
#include "convert/conversion_queue.h"
#include "convert/conversion_settings.h"
#include "convert/folder_walk.h"
#include "platform/image_probe.h"
#include "platform/process.h"
#include "platform/services.h"
#include "test_support/convert_image.h"

namespace fs = std::filesystem;

namespace {

// Builds a scratch tree with a fake up-scaler, runs four measurements in it and prints the
// figures, some beside a target. The fake writes its start time to the file named in
// MIRELO_BENCH_STAMP, on the same clock that now_ns reads, so a latency is that stamp minus a
// reading taken before the call. main fills the shared conversion_settings and installs the Yes
// answer before the first measurement, because the jobs depend on both. The measurements use one
// common queue and therefore run one after another. A surprise is printed as "unexpected" and the
// run goes on.
int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

double ms_since(int64_t t0) { return (now_ns() - t0) / 1e6; }

// Works on a copy, so the caller's values keep their order. For an even number it takes the upper
// of the two middle values: of 30 it is the 16th smallest. v must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Writes a made-up RGB picture row by row, so that even the large one needs only one row in
// memory: 7072 * 3 = 21216 bytes. Returns -1 when the file cannot be opened.
int write_jpeg(const std::string& path, int width, int height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return -1;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // This handler ends the process on a fatal libjpeg error, which is why the calls below are not
    // checked. It is set first because jpeg_create_compress may already report through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so the input fields must be filled before this call,
    // and the quality is set after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3] = static_cast<unsigned char>(x * 255 / width);
            row[size_t(x) * 3 + 1] = static_cast<unsigned char>(y * 255 / height);
            // Squares of 64 pixels that alternate between 0 and 200, over the two slow gradients
            // in the other channels.
            row[size_t(x) * 3 + 2] = static_cast<unsigned char>((x / 64 + y / 64) % 2 * 200);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return 0;
}

// The whole picture into memory, as a size check by decoding would do.
double full_decode_ms(const std::string& path) {
    int64_t t0 = now_ns();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return -1;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    // The output sizes are valid only once jpeg_start_decompress has run.
    size_t stride = size_t(d.output_width) * d.output_components;
    std::vector<unsigned char> pixels(stride * d.output_height);
    // libjpeg advances output_scanline itself with each row it delivers, so it serves both as the
    // loop's counter and as the row's place in the buffer.
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = pixels.data() + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return ms_since(t0);
}

// A missing or empty file gives 0, and a stamp left by an earlier run is older than the caller's
// t0. Either way the latency comes out negative instead of looking plausible.
int64_t read_stamp(const std::string& path) {
    std::ifstream in(path);
    long long ns = 0;
    in >> ns;
    return ns;
}

ConversionSettings conversion_settings;
int answer_yes(const std::string&, const std::string&) { return 1; }
const LargeImageQuestion question = {"Warning", "Large image", answer_yes};

// The stand-in up-scaler with no orders: it notes the run, writes the output and ends. The empty orders file keeps
// it from reading a 50-megapixel input for its orders.
void install_fake(const std::string& start) {
    fs::create_directories(start + "/mirelo-converter");
    fs::copy_file(FAKE_UPSCALER, start + "/mirelo-converter/mirelo-converter_x64",
                  fs::copy_options::overwrite_existing);
    std::ofstream(start + "/mirelo-converter/orders");
}

void wait_until_idle() { queue_wait_idle(60000); }

void bench_large_image(const std::string& root) {
    const int side = 7072;  // 50.0 megapixels
    std::string big = root + "/pics/big.jpg";
    write_jpeg(big, side, side);
    std::string stamp = root + "/stamp";
    setenv("MIRELO_BENCH_STAMP", stamp.c_str(), 1);
    ConversionPlan plan = plan_conversion(conversion_settings, big);

    std::vector<double> via_queue, via_job, direct, probe;
    for (int i = 0; i < 30; ++i) {
        // The window's part (header probe, the question answered Yes, queueing) and the worker's start.
        int64_t t0 = now_ns();
        if (queue_image(conversion_settings, big, question) != queue_added) std::printf("unexpected: not queued\n");
        wait_until_idle();
        via_queue.push_back((read_stamp(stamp) - t0) / 1e6);
        t0 = now_ns();
        ConversionOutcome out = convert_image(conversion_settings, big, question);
        if (!out.started || !out.asked)
            std::printf("unexpected outcome: started %d asked %d\n", out.started, out.asked);
        via_job.push_back((read_stamp(stamp) - t0) / 1e6);
        t0 = now_ns();
        run_process(plan.executable, plan.args, plan.working_dir);
        direct.push_back((read_stamp(stamp) - t0) / 1e6);
        int64_t w = 0, h = 0;
        t0 = now_ns();
        read_image_size(big, &w, &h);
        probe.push_back(ms_since(t0));
    }
    unsetenv("MIRELO_BENCH_STAMP");
    std::printf("50-megapixel JPEG, %dx%d, %.1f MB, warning on (answered Yes), median of 30:\n", side, side,
                fs::file_size(big) / 1e6);
    std::printf("  drop (queue_image) -> up-scaler started:    %7.2f ms  (min %.2f)  target < 5 ms\n",
                median(via_queue), *std::min_element(via_queue.begin(), via_queue.end()));
    std::printf("  convert_image called -> up-scaler started:  %7.2f ms  (the job run at once, waited for)\n",
                median(via_job));
    std::printf("  run_process called -> up-scaler started:    %7.2f ms  (the spawn alone)\n", median(direct));
    std::printf("  header probe alone (read_image_size):       %7.2f ms\n", median(probe));
    std::printf("  full decode of the same file (libjpeg):     %7.2f ms\n", full_decode_ms(big));
}

// count tiny jobs queued and run by the worker, against the same runs started one after another here. The two
// kinds alternate in chunks of a few jobs, so that load from other programs on the machine falls on both alike.
void bench_queue_throughput(const std::string& root, const char* upscaler, int count, int chunk) {
    std::vector<std::string> paths;
    std::vector<ConversionPlan> plans;
    write_jpeg(root + "/pics/small.jpg", 64, 48);
    for (int i = 0; i < count; ++i) {
        paths.push_back(root + "/pics/small" + std::to_string(i) + ".jpg");
        fs::copy_file(root + "/pics/small.jpg", paths.back(), fs::copy_options::overwrite_existing);
        plans.push_back(plan_conversion(conversion_settings, paths.back()));
    }
    double queued = 0, direct = 0;
    int converted = 0;
    for (int from = 0; from < count; from += chunk) {
        int to = std::min(count, from + chunk);
        // Which kind goes first changes from chunk to chunk, so neither always meets a warmer cache.
        for (int turn = 0; turn < 2; ++turn) {
            int64_t t0 = now_ns();
            if ((turn == 0) == ((from / chunk) % 2 == 0)) {
                for (int i = from; i < to; ++i) queue_image(conversion_settings, paths[i], question);
                wait_until_idle();
                queued += ms_since(t0);
                converted += queue_status().converted;
            } else {
                for (int i = from; i < to; ++i) run_process(plans[i].executable, plans[i].args, plans[i].working_dir);
                direct += ms_since(t0);
            }
        }
    }
    if (converted != count) std::printf("unexpected: %d of %d converted\n", converted, count);
    std::printf("%d small JPEGs (64x48), %s, warning on, alternating in chunks of %d:\n", count, upscaler, chunk);
    std::printf("  through the queue (admission, worker, pipes):  %8.1f ms  (%.3f ms a job)\n", queued, queued / count);
    std::printf(
        "  the same runs started directly (run_process):  %8.1f ms  (%.3f ms a job)  -> queue overhead"
        " %+.1f %% (target at most +5 %%)\n",
        direct, direct / count, (queued - direct) * 100 / direct);
}

// Linux gives VmRSS in KiB; atol skips the blanks after the six characters of the label. Returns
// -1 when there is no such line.
long resident_kib() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The worker is held by a first job whose up-scaler sleeps, so the rest wait in the queue.
void bench_waiting_memory(const std::string& root) {
    const int count = 100000;
    std::string slow = root + "/slow";
    fs::create_directories(slow + "/mirelo-converter");
    // The unnamed stream is closed at the end of this statement, so the script is complete before
    // a job runs it. Its sleep has to outlast the queueing of all the jobs below.
    std::ofstream(slow + "/mirelo-converter/mirelo-converter_x64") << "#!/bin/sh\nsleep 30\n";
    // A file made by ofstream has no execute permission, and without it the script could not be
    // started.
    fs::permissions(slow + "/mirelo-converter/mirelo-converter_x64", fs::perms::owner_all);
    ConversionSettings settings = conversion_settings;
    settings.start_dir = slow;
    // Queued before the first memory reading, so that the running job is not counted among the
    // waiting ones.
    queue_job(settings, root + "/pics/small.jpg");
    long before = resident_kib();
    int64_t t0 = now_ns();
    for (int i = 0; i < count; ++i) {
        char name[64];
        // These files are never created: the jobs are meant to be cancelled while the first one
        // still sleeps.
        std::snprintf(name, sizeof name, "/Pictures/2026/holiday in Kyoto/IMG_%06d.JPG", i);
        queue_job(settings, root + name);
    }
    double queue_ms = ms_since(t0);
    long after = resident_kib();
    t0 = now_ns();
    queue_cancel();
    double cancel_ms = ms_since(t0);
    queue_stop();
    std::printf("%d waiting jobs (paths of %zu bytes):\n", count,
                (root + "/Pictures/2026/holiday in Kyoto/IMG_000000.JPG").size());
    // Growth of 48,828 KiB would print as 47.7 MB and 500 bytes a job.
    std::printf("  memory: %.1f MB  (%.0f bytes a job)  target at most ~50 MB\n", (after - before) / 1024.0,
                (after - before) * 1024.0 / count);
    std::printf("  queueing them all: %.1f ms;  cancelling them all: %.1f ms\n", queue_ms, cancel_ms);
}

void bench_folder_walk(const std::string& root) {
    const int count = 10000;
    std::string folder = root + "/folder";
    for (int i = 0; i < count; ++i) {
        std::string sub = folder + "/" + std::to_string(i / 500);
        if (i % 500 == 0) fs::create_directories(sub);
        std::ofstream(sub + "/IMG_" + std::to_string(i) + ".jpg") << "x";
    }
    // A cold cache is what a person who drops a folder meets; a warm one is what this figure can promise.
    int64_t t0 = now_ns();
    intake_add(folder);
    std::string path;
    int r;
    while ((r = intake_next(&path)) == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    double first_ms = ms_since(t0);
    int got = r == 1 ? 1 : 0;
    while ((r = intake_next(&path)) != -1) {
        if (r == 1)
            ++got;
        else
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    double all_ms = ms_since(t0);
    std::printf("A dropped folder of %d images in 20 subfolders (warm cache):\n", got);
    std::printf("  first path handed out after:  %7.2f ms  (target: first conversion within 1 s)\n", first_ms);
    std::printf("  all paths handed out after:   %7.2f ms\n", all_ms);
}

}  // namespace

int main() {
    char templ[] = "/tmp/convert_bench.XXXXXX";
    if (mkdtemp(templ) == nullptr) return 1;
    std::string root = templ;
    fs::create_directories(root + "/pics");
    install_fake(root);
    conversion_settings.start_dir = root;
    conversion_settings.is_64bit_os = 1;
    conversion_settings.cpu_count = processor_count();
    conversion_settings.caution = 0;

    bench_large_image(root);
    bench_queue_throughput(root, "trivial fake up-scaler", 1000, 20);
    bench_waiting_memory(root);
    bench_folder_walk(root);

    // The same with the up-scaler the program ships, where a run does real work.
    if (fs::exists(SHIPPED_UPSCALER)) {
        fs::remove(root + "/mirelo-converter/mirelo-converter_x64");
        fs::create_symlink(SHIPPED_UPSCALER, root + "/mirelo-converter/mirelo-converter_x64");
        bench_queue_throughput(root, "shipped up-scaler", 40, 4);
    }
    queue_stop();
    fs::remove_all(root);
    return 0;
}
