// The up-scaler's whole run: options in, a picture out, an exit status back.
//
// The output is made and written a band of rows at a time, so memory holds the input, one band
// of intermediate rows and one band of output rows, never the whole enlarged picture (a WebP's
// encoder alone takes it whole). Each failure is told with its kind (failure.h).
#include "upscaler/upscaler.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>

#include "upscaler/failure.h"
#include "upscaler/pixels/denoise.h"
#include "common/files.h"
#include "upscaler/pixels/hidden_colour.h"
#include "upscaler/image/image_read.h"
#include "upscaler/image/image_write.h"
#include "upscaler/image/output_sink.h"
#include "upscaler/net/device.h"
#include "upscaler/net/models.h"
#include "upscaler/net/net_tiles.h"
#include "upscaler/options.h"
#include "upscaler/output_place.h"
#include "upscaler/pixels/resize.h"
#include "upscaler/pixels/row_sources.h"

namespace {

const int plain_band_rows = 128;

// Output bands are kept near this size (as float colour), whatever the output's width.
const double band_bytes = 16.0 * 1024 * 1024;

int capped_band_rows(int natural, int width) {
    return std::max(8, std::min(natural, int(band_bytes / (double(width) * 3 * sizeof(float)))));
}

// One line, which points to the help rather than filling the screen with it.
int usage_error(const std::string& why) { return report_failure(failure_usage, why + " (see -h)"); }

int file_error(FailureKind kind, const std::string& path, const std::string& why) {
    return report_failure(kind, path + ": " + why);
}

int device_error(const std::string& why) { return report_failure(failure_device, "--device gpu: " + why); }

int memory_error(const std::string& input, const std::string& what) {
    return file_error(failure_out_of_memory, input, what + " failed (not enough memory?)");
}

// Every refusal of a picture for its size, the input's or the output's, comes here.
int size_error(const std::string& path, const std::string& why) { return file_error(failure_too_large, path, why); }

// The output as messages name it.
std::string output_words(const UpscaleOptions& o) { return writes_standard_output(o) ? "standard output" : o.output; }

int output_error(const UpscaleOptions& o, const std::string& why) {
    return file_error(output_failure_kind(why), output_words(o), why);
}

// The colour, the alpha (empty when there is none) and whether the colour was grey.
struct Planes {
    cv::Mat colour, alpha;
    bool grey = false;
};

Planes split_planes(const cv::Mat& image) {
    Planes p;
    const int n = image.channels();
    if (n == 3) {
        p.colour = image;
        return p;
    }
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    if (n == 2 || n == 4) {
        p.alpha = planes.back();
        planes.pop_back();
    }
    p.grey = planes.size() == 1;
    if (p.grey)
        cv::cvtColor(planes[0], p.colour, cv::COLOR_GRAY2BGR);
    else
        cv::merge(planes, p.colour);
    return p;
}

// The colour the networks see: hidden colour under transparency would bleed into visible edges.
// With alpha, split_planes made the colour plane anew, so it is changed in place.
int prepare_colour(Planes* p) { return p->alpha.empty() ? 0 : fill_hidden_colour(&p->colour, p->alpha); }

// Samples of the final depth; float rows hold 0..1.
cv::Mat to_depth(const cv::Mat& rows, int depth) {
    if (rows.depth() == depth) return rows;
    cv::Mat out;
    const double unit = depth == CV_8U ? 255.0 : 65535.0;
    rows.convertTo(out, CV_MAKETYPE(depth, rows.channels()), rows.depth() == CV_32F ? unit : 1.0);
    return out;
}

// Joins colour and alpha into the output's layout.
cv::Mat assemble(const cv::Mat& colour, const cv::Mat& alpha, bool grey) {
    cv::Mat c = colour;
    if (grey) cv::cvtColor(colour, c, cv::COLOR_BGR2GRAY);
    if (alpha.empty()) return c;
    std::vector<cv::Mat> planes;
    cv::split(c, planes);
    planes.push_back(alpha);
    cv::Mat out;
    cv::merge(planes, out);
    return out;
}

// Writes every band; only then does the file appear at the output path.
int write_bands(const UpscaleOptions& o, const PictureExtras& extras, int width, int height, int channels, int depth,
                int band_rows, const RowSource& band) {
    std::string reason;
    auto picture =
        image_begin(o.output, o.format, o.quality, width, height, channels, depth == CV_8U ? 8 : 16, extras, &reason);
    if (!picture) return output_error(o, reason);
    for (int y0 = 0; y0 < height; y0 += band_rows) {
        const int y1 = std::min(height, y0 + band_rows);
        cv::Mat rows;
        int status = -1;
        try {
            status = band(y0, y1, &rows);
        } catch (...) {
            // A stage that throws (out of memory) has failed its band like one that returns -1.
        }
        if (status != 0 && !device_failure().empty()) return device_error(device_failure());
        if (status != 0) return memory_error(o.input, "conversion");
        if (image_write_rows(picture.get(), rows, &reason) != 0) return output_error(o, reason);
    }
    if (image_finish(picture.get(), &reason) != 0) return output_error(o, reason);
    return status_ok;
}

int output_size(const UpscaleOptions& o, int in_width, int in_height, int* width, int* height) {
    *width = in_width;
    *height = in_height;
    if (!mode_resizes(o.mode)) return 0;
    return scaled_size(in_width, in_height, o.ratio, width, height);
}

const char* const output_too_large = "the enlarged image would be too large";

// The output's size, tested from the input's header before the input is decoded: whether its sides are swapped by
// its orientation changes nothing, the ratio being the same both ways.
// The output format's own limits (JPEG's and WebP's sides) are tested there too.
struct OutputCheck {
    const UpscaleOptions* options;
    bool refused;
    std::string why;
};

const char* output_refuses(void* context, int64_t width, int64_t height) {
    OutputCheck* check = static_cast<OutputCheck*>(context);
    int w = 0, h = 0;
    const int most = std::numeric_limits<int>::max();
    if (width > most || height > most || output_size(*check->options, int(width), int(height), &w, &h) != 0)
        check->why = output_too_large;
    else
        check->why = format_size_problem(check->options->format, w, h);
    check->refused = !check->why.empty();
    return check->refused ? check->why.c_str() : nullptr;
}

// The resampler and non-local means, colour and alpha together.
int convert_lanczos(const UpscaleOptions& o, const PictureExtras& extras, cv::Mat image, int width, int height) {
    Progress progress;
    const int band_rows = capped_band_rows(plain_band_rows, width);
    progress.total = (height + band_rows - 1) / band_rows + (mode_denoises(o.mode) ? 1 : 0);
    if (mode_denoises(o.mode)) {
        if (denoise_image(&image, o.noise_level) != 0) return memory_error(o.input, "noise removal");
        progress.tick();
    }
    const RowSource out = resized(rows_of(image), image.cols, image.rows, width, height);
    return write_bands(o, extras, width, height, image.channels(), image.depth(), band_rows,
                       [&](int y0, int y1, cv::Mat* rows) {
                           if (out(y0, y1, rows) != 0) return -1;
                           progress.tick();
                           return 0;
                       });
}

struct CnnPlan {
    ModelRole denoise = role_x2;  // meaningful when has_denoise
    bool has_denoise = false;
    bool joint = false;  // one network removes noise and enlarges
    bool enlarge = false;
};

CnnPlan plan_cnn(const UpscaleOptions& o, int in_width, int in_height, int width, int height) {
    CnnPlan p;
    const bool bigger = width > in_width || height > in_height;
    p.enlarge = mode_resizes(o.mode) && bigger;
    p.has_denoise = mode_denoises(o.mode);
    if (p.has_denoise) p.denoise = o.noise_level == 2 ? role_noise2 : role_noise1;
    const ModelRole joint_role = o.noise_level == 2 ? role_noise2_x2 : role_noise1_x2;
    p.joint = p.has_denoise && p.enlarge && model_shipped(models_folder(), joint_role);
    if (p.joint) p.denoise = joint_role;
    return p;
}

int load_or_fail(ModelRole role, NetModel* model) {
    std::string path, reason;
    if (load_model(models_folder(), role, model, &path, &reason) != 0) return file_error(failure_model, path, reason);
    return status_ok;
}

// The trained networks for the colour; alpha goes through the resampler on its own.
int convert_cnn(const UpscaleOptions& o, const PictureExtras& extras, const cv::Mat& image, int width, int height) {
    const CnnPlan plan = plan_cnn(o, image.cols, image.rows, width, height);
    NetModel denoiser, enlarger;
    if (plan.has_denoise && load_or_fail(plan.denoise, &denoiser) != status_ok) return status_failed;
    if (plan.enlarge && !plan.joint && load_or_fail(role_x2, &enlarger) != status_ok) return status_failed;
    const NetModel& up = plan.joint ? denoiser : enlarger;
    const bool separate_denoise = plan.has_denoise && !plan.joint;

    Progress progress;
    if (separate_denoise) progress.total += network_tiles(denoiser, image.cols, image.rows);
    if (plan.enlarge) progress.total += network_tiles(up, image.cols, image.rows);
    const bool networks = plan.enlarge || plan.has_denoise;
    std::string reason;
    if (!networks)
        device_announce_processor();
    else if (device_start(o.device, progress.total, &reason) != 0)
        return device_error(reason);
    for (NetModel* model : {&denoiser, &enlarger})
        if (!model->path.empty() && device_attach(model, &reason) != 0) return device_error(reason);

    Planes planes = split_planes(image);
    if (prepare_colour(&planes) != 0) return memory_error(o.input, "conversion");

    RowSource colour = rows_of(planes.colour);
    int colour_width = image.cols, colour_height = image.rows;
    if (separate_denoise) {
        colour = network_rows(denoiser, planes.colour, &progress);
        // The enlarger reads overlapping tiles: the cleaned picture is kept whole, at input size.
        if (plan.enlarge) {
            if (collect_rows(colour, image.cols, image.rows, image.depth(), &planes.colour) != 0)
                return memory_error(o.input, "noise removal");
            colour = rows_of(planes.colour);
        }
    }
    if (plan.enlarge) {
        colour = network_rows(up, planes.colour, &progress);
        colour_width = image.cols * up.scale;
        colour_height = image.rows * up.scale;
    }
    const RowSource out_colour = resized(colour, colour_width, colour_height, width, height);
    const RowSource out_alpha =
        planes.alpha.empty() ? RowSource() : resized(rows_of(planes.alpha), image.cols, image.rows, width, height);
    const int natural_rows = plan.enlarge       ? up.scale * tile_core(up)
                             : plan.has_denoise ? tile_core(denoiser)
                                                : plain_band_rows;
    const int band_rows = capped_band_rows(natural_rows, width);
    if (!networks) progress.total = (height + band_rows - 1) / band_rows;
    return write_bands(o, extras, width, height, image.channels(), image.depth(), band_rows,
                       [&](int y0, int y1, cv::Mat* rows) {
                           cv::Mat c, a;
                           if (out_colour(y0, y1, &c) != 0) return -1;
                           if (out_alpha && out_alpha(y0, y1, &a) != 0) return -1;
                           *rows = assemble(to_depth(c, image.depth()), a, planes.grey);
                           if (!networks) progress.tick();
                           return 0;
                       });
}

// What can be known before any work: a place that cannot take the output is found before minutes of work, not
// after them. An output name of no known format is refused only once what stands there has been looked at (a folder
// or a device is told as such), and before the output place is probed: the file is never touched.
int check_output(const UpscaleOptions& o) {
    if (writes_standard_output(o)) return status_ok;
    // The result replaces the output: were it the input (by another name or through a link), the picture would be lost.
    const FileStamp input = file_stamp(o.input), output = file_stamp(o.output);
    if (input.exists && output.exists && input.identity == output.identity)
        return file_error(failure_cannot_write, o.output,
                          "is the input file itself; a result never replaces its own input");
    const std::string in_the_way = output_kind_problem(o.output);
    if (!in_the_way.empty()) return file_error(failure_cannot_write, o.output, in_the_way);
    const std::string no_format = output_format_problem(o);
    if (!no_format.empty()) return usage_error(no_format);
    std::string reason;
    if (check_output_place(o.output, &reason) != 0) return file_error(failure_cannot_write, o.output, reason);
    return status_ok;
}

int convert(const UpscaleOptions& o) {
    const int output_status = check_output(o);
    if (output_status != status_ok) return output_status;
    DecodedImage in;
    std::string reason;
    OutputCheck check = {&o, false, ""};
    SizeLimit limit;
    limit.refuses = output_refuses;
    limit.context = &check;
    const int read = read_image(o.input, limit, &in, &reason);
    if (read == decode_too_large) return size_error(check.refused ? output_words(o) : o.input, reason);
    if (read != decode_ok) return file_error(input_failure_kind(reason), o.input, reason);
    int width, height;
    if (output_size(o, in.pixels.cols, in.pixels.rows, &width, &height) != 0)
        return size_error(output_words(o), output_too_large);
    const std::string too_large = format_size_problem(o.format, width, height);
    if (!too_large.empty()) return size_error(output_words(o), too_large);
    PictureExtras extras;
    extras.icc.swap(in.icc);
    extras.exif.swap(in.exif);
    if (o.method == method_lanczos) {
        device_announce_processor();
        return convert_lanczos(o, extras, in.pixels, width, height);
    }
    return convert_cnn(o, extras, in.pixels, width, height);
}

// Memory that runs out where no stage catches it ends the run as a failure of its kind, not as a crash.
int convert_catching_memory(const UpscaleOptions& o) {
    try {
        return convert(o);
    } catch (const std::bad_alloc&) {
    } catch (const cv::Exception& e) {
        if (e.code != cv::Error::StsNoMem) throw;
    }
    return memory_error(o.input, "conversion");
}

}  // namespace

int run_upscaler(int argc, char** argv) {
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    UpscaleOptions o;
    std::string error;
    if (parse_options(args, &o, &error) != status_ok) return usage_error(error);
    if (o.help || o.version) {
        std::fputs(o.help ? usage_text() : version_text(), stdout);
        return status_ok;
    }
    // Taken first, so that nothing printed on the way (the progress lines among it) reaches the picture's bytes.
    if (writes_standard_output(o) && sink_claim_standard_output(&error) != 0)
        return file_error(failure_cannot_write, output_words(o), error);
    if (o.threads > 0) cv::setNumThreads(o.threads);
    return convert_catching_memory(o);
}
