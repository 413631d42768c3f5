// Parses the up-scaler's command line into UpscaleOptions; options come in any order.
#include "upscaler/options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Turns the argument list into a checked UpscaleOptions and holds the help and version texts.
// parse_options walks the arguments once and fills a local copy through small word and number
// parsers; rules that join several options wait for check_complete after the loop. The parsers
// return 0 or -1 and leave the wording to their caller, while fail stores a message and yields the
// usage status. The caller's struct is written only on success, so a refused command line leaves
// it as it was.
const int max_threads = 4096;

// The match is exact, case included; on -1 *mode keeps its old value.
int parse_mode(const std::string& word, UpscaleMode* mode) {
    if (word == "noise")
        *mode = upscale_mode_noise;
    else if (word == "scale")
        *mode = upscale_mode_scale;
    else if (word == "noise_scale")
        *mode = upscale_mode_noise_scale;
    else
        return -1;
    return 0;
}

int parse_device(const std::string& word, DeviceChoice* device) {
    if (word == "auto")
        *device = device_auto;
    else if (word == "cpu")
        *device = device_cpu;
    else if (word == "gpu")
        *device = device_gpu;
    else
        return -1;
    return 0;
}

// Whole text must be a decimal integer in [low, high].
int parse_int_in(const std::string& text, long low, long high, int* value) {
    // strtol itself would accept a leading space or plus sign, so " 7" and "+7" are turned away
    // first. A minus sign gets through to the range check.
    if (text.empty() || text[0] == ' ' || text[0] == '+') return -1;
    // strtol reports overflow through errno but never clears it, so a value left by an earlier
    // call would look like a failure here.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // *end catches trailing text: "4x" stops at the x. The bounds must fit in an int, as the
    // callers' do, for the cast below to keep the value.
    if (errno != 0 || *end != '\0' || v < low || v > high) return -1;
    *value = static_cast<int>(v);
    return 0;
}

// Digits with an optional fraction and exponent: strtod alone would also take "0x10" (as 16), "inf" and "nan".
bool is_decimal_number(const std::string& text) {
    // digits counts both sides of the point together, so "5." and ".5" pass while "." and the
    // empty text do not. No sign is skipped, so "-1" ends with no digits and is refused.
    size_t i = 0, digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == '.') ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (digits == 0) return false;
    // An exponent mark must be followed by at least one digit: "2e3" and "2e-3" pass, "2e" and
    // "2e+" do not.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const size_t exponent_start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i == exponent_start) return false;
    }
    // Anything left over refuses the text: "1.5x" stops at index 3 of 4.
    return i == text.size();
}

// Whole text must be a finite decimal number above zero.
int parse_positive_ratio(const std::string& text, double* value) {
    if (!is_decimal_number(text)) return -1;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The form check lets through "1e999", which overflows and sets errno, and "0", which the last
    // test refuses. Refusing zero leaves 0.0 free to mean that no ratio was given.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || !(v > 0.0)) return -1;
    *value = v;
    return 0;
}

// Returns the status as well as storing the message, so a caller can report and leave in one
// statement.
int fail(std::string* error, const std::string& why) {
    *error = why;
    return status_usage;
}

// Checks what no single option can: presence of the required ones and the level with a noise mode.
int check_complete(const UpscaleOptions& o, bool level_given, const std::string& level_text, std::string* error) {
    // The first problem in this fixed order is the one reported, whatever order the options came
    // in.
    if (o.input.empty()) return fail(error, "missing -i INPUT");
    if (o.output.empty()) return fail(error, "missing -o OUTPUT");
    if (o.mode == upscale_mode_none) return fail(error, "missing -m noise|scale|noise_scale");
    if (mode_resizes(o.mode) && o.ratio == 0.0) return fail(error, "missing --scale_ratio R");
    // Level 0 marks a text that did not parse as 1 or 2; level_given tells that apart from no
    // level at all, which gets a default later. With -m scale, "--noise_level 9" passes.
    if (mode_denoises(o.mode) && level_given && o.noise_level == 0)
        return fail(error, "noise level must be 1 or 2, not '" + level_text + "'");
    // The resampler has no OpenCL path: a GPU asked for by name would silently not be used.
    if (o.method == method_lanczos && o.device == device_gpu) return fail(error, "--device gpu needs --method cnn");
    // A quality that changes nothing would pass for one that had been applied.
    if (o.quality != 0 && o.format == format_png)
        return fail(error, "--quality is for a .jpg, .jpeg or .webp output; a PNG is always lossless");
    return status_ok;
}

}  // namespace

// The combined mode answers true here and in mode_resizes, so it needs a ratio and also has its
// noise level checked.
bool mode_denoises(UpscaleMode mode) { return mode == upscale_mode_noise || mode == upscale_mode_noise_scale; }
bool mode_resizes(UpscaleMode mode) { return mode == upscale_mode_scale || mode == upscale_mode_noise_scale; }

// A repeated option overrides the earlier one, but a bad value is refused at once even if a good
// one follows, except for the noise level.
int parse_options(const std::vector<std::string>& args, UpscaleOptions* out, std::string* error) {
    UpscaleOptions o;
    bool level_given = false;
    std::string level_text;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Leaves before check_complete, so help and version work without the required options. An
        // error in an earlier argument still wins, since the loop has already returned.
        if (name == "-h" || name == "--help" || name == "--version") {
            (name == "--version" ? o.version : o.help) = true;
            *out = o;
            return status_ok;
        }
        const bool takes_value = name == "-i" || name == "-o" || name == "-m" || name == "-j" ||
                                 name == "--scale_ratio" || name == "--noise_level" || name == "--method" ||
                                 name == "--device" || name == "--quality";
        if (!takes_value) {
            if (!name.empty() && name[0] == '-') return fail(error, "unknown option '" + name + "'");
            return fail(error, "unexpected argument '" + name + "'");
        }
        // The next argument is taken as the value even when it starts with a dash, which is what
        // lets "-o -" through.
        if (i + 1 >= args.size()) return fail(error, "missing value after " + name);
        // Moves i onto the value, so the loop's own step goes on to the next option name.
        const std::string& value = args[++i];
        if (name == "-i" || name == "-o") {
            if (value.empty()) return fail(error, "empty path after " + name);
            (name == "-i" ? o.input : o.output) = value;
        } else if (name == "-m") {
            if (parse_mode(value, &o.mode) != 0) return fail(error, "unknown mode '" + value + "'");
        } else if (name == "-j") {
            if (parse_int_in(value, 1, max_threads, &o.threads) != 0)
                return fail(error, "thread count must be a whole number from 1 to 4096, not '" + value + "'");
        } else if (name == "--method") {
            if (value == "cnn")
                o.method = method_cnn;
            else if (value == "lanczos")
                o.method = method_lanczos;
            else
                return fail(error, "method must be cnn or lanczos, not '" + value + "'");
        } else if (name == "--device") {
            if (parse_device(value, &o.device) != 0)
                return fail(error, "device must be auto, cpu or gpu, not '" + value + "'");
        } else if (name == "--quality") {
            if (parse_int_in(value, 1, 100, &o.quality) != 0)
                return fail(error, "quality must be a whole number from 1 to 100, not '" + value + "'");
        } else if (name == "--scale_ratio") {
            if (parse_positive_ratio(value, &o.ratio) != 0)
                return fail(error, "scale ratio must be a number above 0, not '" + value + "'");
        } else {
            // A level is checked only once the mode is known: scale mode ignores it.
            level_given = true;
            // Kept for the message check_complete may have to give after the loop.
            level_text = value;
            // A failed parse leaves the field untouched, so it is set to 0 by hand; otherwise
            // "--noise_level 2 --noise_level x" would quietly keep 2.
            if (parse_int_in(value, 1, 2, &o.noise_level) != 0) o.noise_level = 0;
        }
    }
    // Worked out after the loop, when the last -o is known, and before check_complete, whose
    // quality rule reads it.
    o.format = output_format_of_name(o.output);
    int status = check_complete(o, level_given, level_text, error);
    if (status != status_ok) return status;
    // The default goes in only for the modes that denoise, and only when no level was given.
    if (mode_denoises(o.mode) && !level_given) o.noise_level = 1;
    *out = o;
    return status_ok;
}

// An empty result means there is no problem. parse_options accepts a name of unknown format, so a
// caller has to ask here before relying on o.format.
std::string output_format_problem(const UpscaleOptions& o) {
    if (o.format != format_unknown) return "";
    return "cannot tell which format to write from the name '" + o.output +
           "': end it in .png, .jpg, .jpeg or .webp, or give -o - for a PNG on standard output";
}

bool writes_standard_output(const UpscaleOptions& o) { return o.output == standard_output_name; }

// The pieces are joined at compile time, so MIRELO_VERSION must expand to a string literal.
const char* version_text() { return "mirelo-converter " MIRELO_VERSION "\n"; }

// One string literal, so the caller has nothing to free. The limits and choices it states are
// enforced separately in parse_options and its parsers, and a change to one needs the same change
// in the other.
const char* usage_text() {
    return "usage: mirelo-converter -i INPUT -o OUTPUT -m noise [--noise_level 1|2] [OPTION...]\n"
           "       mirelo-converter -i INPUT -o OUTPUT -m scale --scale_ratio R [OPTION...]\n"
           "       mirelo-converter -i INPUT -o OUTPUT -m noise_scale --scale_ratio R [--noise_level 1|2] [OPTION...]\n"
           "       mirelo-converter -h | --help | --version\n"
           "OPTION: [-j THREADS] [--method cnn|lanczos] [--device auto|cpu|gpu] [--quality Q]\n"
           "  -i INPUT         image file to read: JPEG, PNG, GIF or WebP (first frame of an\n"
           "                   animation), BMP or TIFF\n"
           "  -o OUTPUT        the picture to write, in the format its name ends in: .png,\n"
           "                   .jpg or .jpeg, .webp (any other name is refused and left as it\n"
           "                   is); - writes a PNG to standard output. An existing file is\n"
           "                   replaced, never the input itself, a device or a pipe\n"
           "  -m MODE          noise: remove noise and JPEG artefacts, size unchanged\n"
           "                   scale: resize by R (needs --scale_ratio)\n"
           "                   noise_scale: remove noise, then resize by R (needs --scale_ratio)\n"
           "  --scale_ratio R  a decimal number above 0; the output is round(width*R) x round(height*R)\n"
           "  --noise_level L  1 (light) or 2 (strong); 1 when not given; the noise modes only\n"
           "  -j THREADS       use at most this many threads\n"
           "  --method M       cnn: the trained networks (default); lanczos: the Lanczos-3\n"
           "                   resampler and non-local means noise removal, no model files\n"
           "  --device D       where the networks run: gpu, an OpenCL device (OpenCV's\n"
           "                   OPENCV_OPENCL_DEVICE names it, else the first GPU); cpu, the\n"
           "                   processor; auto (default), the GPU when there is one, its first\n"
           "                   tile matches the processor's and it is faster\n"
           "  --quality Q      1 to 100, for a JPEG (95 when not given) or a WebP (lossless\n"
           "                   when not given). A JPEG has 8-bit colour and shows transparent\n"
           "                   pixels over white; a WebP has 8-bit colour; a PNG keeps all\n"
           "  --version        print the version\n"
           "  -h, --help       show this text\n"
           "Progress goes to standard output as lines \"progress DONE TOTAL\" (none with -o -);\n"
           "standard error names the device that does the work in a line \"device: NAME\",\n"
           "and a failure in a line \"failure: KIND\" before its message, KIND one of damaged,\n"
           "not-picture, cannot-write, too-large, out-of-memory, device, model, usage.\n"
           "Exit status: 0 done, 1 failed, 2 a bad command line.\n";
}
