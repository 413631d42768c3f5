// Conversion job figures: time from convert_image to the up-scaler's start for a 50-megapixel JPEG beside a full
// decode of it, and 200 small jobs through convert_image beside the same 200 up-scaler runs started directly.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "convert/conversion_settings.h"
#include "convert/conversion_plan.h"
#include "convert/convert_image.h"
#include "platform/image_probe.h"
#include "platform/process.h"
#include "platform/services.h"

namespace fs = std::filesystem;

namespace {

int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

double ms_since(int64_t t0) { return (now_ns() - t0) / 1e6; }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int write_jpeg(const std::string& path, int width, int height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return -1;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3] = static_cast<unsigned char>(x * 255 / width);
            row[size_t(x) * 3 + 1] = static_cast<unsigned char>(y * 255 / height);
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
    size_t stride = size_t(d.output_width) * d.output_components;
    std::vector<unsigned char> pixels(stride * d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = pixels.data() + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return ms_since(t0);
}

int64_t read_stamp(const std::string& path) {
    std::ifstream in(path);
    long long ns = 0;
    in >> ns;
    return ns;
}

ConversionSettings conversion_settings;
const LargeImageQuestion question = {"Warning", "Large image"};

int answer_yes(const std::string&, const std::string&) { return 1; }

void install_fake(const std::string& start) {
    fs::create_directories(start + "/mirelo-converter");
    fs::copy_file(FAKE_UPSCALER, start + "/mirelo-converter/mirelo-converter_x64",
                  fs::copy_options::overwrite_existing);
}

void bench_large_image(const std::string& root) {
    const int side = 7072;  // 50.0 megapixels
    std::string big = root + "/pics/big.jpg";
    write_jpeg(big, side, side);
    std::string stamp = root + "/stamp";
    setenv("MIRELO_BENCH_STAMP", stamp.c_str(), 1);
    ConversionPlan plan = plan_conversion(conversion_settings, big);

    std::vector<double> via_job, direct, probe;
    for (int i = 0; i < 30; ++i) {
        int64_t t0 = now_ns();
        ConversionOutcome out = convert_image(conversion_settings, big, question);
        if (!out.started || !out.asked) std::printf("unexpected outcome: started %d asked %d\n", out.started, out.asked);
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
    std::printf("  convert_image called -> up-scaler started:  %7.2f ms  (min %.2f)  target < 5 ms\n",
                median(via_job), *std::min_element(via_job.begin(), via_job.end()));
    std::printf("  run_process called -> up-scaler started:    %7.2f ms  (the spawn alone)\n", median(direct));
    std::printf("  header probe alone (read_image_size):       %7.2f ms\n", median(probe));
    std::printf("  full decode of the same file (libjpeg):     %7.2f ms\n", full_decode_ms(big));
}

void bench_small_images(const std::string& root, const char* upscaler, int rounds) {
    const int count = 200;
    std::vector<std::string> paths;
    std::vector<ConversionPlan> plans;
    write_jpeg(root + "/pics/small.jpg", 64, 48);
    for (int i = 0; i < count; ++i) {
        paths.push_back(root + "/pics/small" + std::to_string(i) + ".jpg");
        fs::copy_file(root + "/pics/small.jpg", paths.back(), fs::copy_options::overwrite_existing);
        plans.push_back(plan_conversion(conversion_settings, paths.back()));
    }
    // The three kinds are interleaved job by job, and medians are compared, so that load from other
    // programs on the machine falls on all three alike.
    std::vector<double> job, direct, settled;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < count; ++i) {
            int64_t t0 = now_ns();
            convert_image(conversion_settings, paths[i], question);
            job.push_back(ms_since(t0));
            t0 = now_ns();
            run_process(plans[i].executable, plans[i].args, plans[i].working_dir);
            direct.push_back(ms_since(t0));
            t0 = now_ns();
            run_process(plans[i].executable, plans[i].args, plans[i].working_dir);
            sleep_ms(1);
            settled.push_back(ms_since(t0));
        }
    }
    std::vector<double> probe;
    for (const std::string& p : paths) {
        int64_t w = 0, h = 0, t0 = now_ns();
        read_image_size(p, &w, &h);
        probe.push_back(ms_since(t0));
    }
    double m_job = median(job), m_direct = median(direct), m_settled = median(settled);
    std::printf("200 small JPEGs (64x48) in a row, %s, warning on, %d round(s), kinds interleaved job by job:\n",
                upscaler, rounds);
    std::printf("  through convert_image:                         200 x %.3f ms = %6.1f ms\n", m_job, 200 * m_job);
    std::printf("  the same up-scaler runs started directly:      200 x %.3f ms = %6.1f ms  -> overhead %+.1f %%"
                " (target within 5 %%)\n", m_direct, 200 * m_direct, (m_job - m_direct) * 100 / m_direct);
    std::printf("  direct runs, each followed by the 1 ms pause:  200 x %.3f ms = %6.1f ms  -> overhead %+.1f %%\n",
                m_settled, 200 * m_settled, (m_job - m_settled) * 100 / m_settled);
    std::printf("  header probe of one small JPEG:                %.3f ms\n", median(probe));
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
    set_yes_no_hook(answer_yes);

    bench_large_image(root);
    bench_small_images(root, "trivial fake up-scaler", 3);

    // The same with the up-scaler the program ships, where a run does real work.
    if (fs::exists(SHIPPED_UPSCALER)) {
        fs::remove(root + "/mirelo-converter/mirelo-converter_x64");
        fs::create_symlink(SHIPPED_UPSCALER, root + "/mirelo-converter/mirelo-converter_x64");
        bench_small_images(root, "shipped up-scaler", 1);
    }
    fs::remove_all(root);
    return 0;
}
