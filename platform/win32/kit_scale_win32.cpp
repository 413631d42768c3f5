// The Win32 kit's pictures at the window's DPI: the program draws in 96-DPI pixels, the back buffer has the
// monitor's, and each picture is resampled once per size with a cubic filter and kept.
#include "platform/win32/kit_state_win32.h"

#include <algorithm>
#include <cmath>

namespace {

// Keys' cubic with a = -0.5 (Catmull-Rom): sharp, no ringing worth the name at the scales of a monitor.
double cubic(double x) {
    x = std::fabs(x);
    if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
    if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
    return 0;
}

struct Tap {
    int first = 0;
    std::vector<float> weights;
};

// For each output position, the input samples it reads and their weights; shrinking widens the filter so that
// every input pixel counts.
std::vector<Tap> taps_for(int from, int to) {
    const double scale = double(to) / from, stretch = std::max(1.0, 1.0 / scale), radius = 2 * stretch;
    std::vector<Tap> taps(static_cast<size_t>(to));
    for (int o = 0; o < to; o++) {
        double centre = (o + 0.5) / scale - 0.5;
        int first = int(std::floor(centre - radius)) + 1, last = int(std::floor(centre + radius));
        Tap& tap = taps[o];
        double total = 0;
        for (int i = first; i <= last; i++) total += cubic((i - centre) / stretch);
        tap.first = first;
        for (int i = first; i <= last; i++) tap.weights.push_back(float(cubic((i - centre) / stretch) / total));
    }
    return taps;
}

// One channel-interleaved pass along rows (step 1) or columns; edges repeat the outermost pixel.
void resample(const std::vector<float>& in, int in_w, int in_h, std::vector<float>& out, int out_w, int out_h,
              bool along_rows) {
    const std::vector<Tap> taps = along_rows ? taps_for(in_w, out_w) : taps_for(in_h, out_h);
    out.assign(size_t(out_w) * out_h * 4, 0.f);
    const int limit = along_rows ? in_w - 1 : in_h - 1;
    for (int y = 0; y < out_h; y++) {
        for (int x = 0; x < out_w; x++) {
            const Tap& tap = taps[along_rows ? x : y];
            float sum[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < tap.weights.size(); k++) {
                int at = std::clamp(tap.first + int(k), 0, limit);
                const float* p = &in[(along_rows ? size_t(y) * in_w + at : size_t(at) * in_w + x) * 4];
                for (int c = 0; c < 4; c++) sum[c] += tap.weights[k] * p[c];
            }
            std::copy(sum, sum + 4, &out[(size_t(y) * out_w + x) * 4]);
        }
    }
}

}  // namespace

// Premultiplied pixels stay premultiplied: the colour never exceeds the alpha, whatever the filter's overshoot.
std::shared_ptr<const KitPixels> kit_scaled_pixels(const KitPixels& source, int width, int height) {
    std::vector<float> planes(source.argb.size() * 4), across, done;
    for (size_t i = 0; i < source.argb.size(); i++)
        for (int c = 0; c < 4; c++) planes[i * 4 + c] = float((source.argb[i] >> (24 - 8 * c)) & 0xFF);
    resample(planes, source.width, source.height, across, width, source.height, true);
    resample(across, width, source.height, done, width, height, false);
    auto scaled = std::make_shared<KitPixels>();
    scaled->width = width;
    scaled->height = height;
    scaled->opaque = source.opaque;
    scaled->serial = kit_next_serial();
    scaled->argb.resize(size_t(width) * height);
    for (size_t i = 0; i < scaled->argb.size(); i++) {
        const float* p = &done[i * 4];
        uint32_t a = source.opaque ? 255 : uint32_t(std::clamp(std::lround(p[0]), 0L, 255L));
        uint32_t pixel = a << 24;
        for (int c = 1; c < 4; c++) pixel |= uint32_t(std::clamp(std::lround(p[c]), 0L, long(a))) << (24 - 8 * c);
        scaled->argb[i] = pixel;
    }
    return scaled;
}

// The picture as the back buffer needs it; kept until the DPI changes or too many are kept.
std::shared_ptr<const KitPixels> kit_picture_at_dpi(const std::shared_ptr<const KitPixels>& picture, int width,
                                                    int height) {
    if (picture->width == width && picture->height == height) return picture;
    auto found = kit.scaled_pictures.find(picture->serial);
    if (found != kit.scaled_pictures.end() && found->second->width == width && found->second->height == height)
        return found->second;
    if (kit.scaled_pictures.size() >= kit_max_cached_lines) kit.scaled_pictures.clear();
    std::shared_ptr<const KitPixels> scaled = kit_scaled_pixels(*picture, width, height);
    kit.scaled_pictures[picture->serial] = scaled;
    return scaled;
}
