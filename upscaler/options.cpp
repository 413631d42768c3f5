// Parses the up-scaler's command line into UpscaleOptions; options come in any order.
#include "upscaler/options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Reads the argument list in one pass into a local UpscaleOptions, then checks the result as a
// whole. Each value goes to a small parser that returns 0, or -1 with its target untouched;
// check_complete then applies the rules that span options. Refusals go through fail, which sets
// the message and gives STATUS_USAGE. The caller's struct is assigned only on success or for help,
// so a refused line leaves it as it was. The limit below also stands as text in the -j message, so
// change both together.
const int max_threads = 4096;

// No word gives MODE_NONE, so that value reaches check_complete only when -m was absent.
int parse_mode(const std::string& word, UpscaleMode* mode) {
  if (word == "noise") *mode = MODE_NOISE;
  else if (word == "scale") *mode = MODE_SCALE;
  else if (word == "noise_scale") *mode = MODE_NOISE_SCALE;
  else return -1;
  return 0;
}

int parse_device(const std::string& word, DeviceChoice* device) {
  if (word == "auto") *device = DEVICE_AUTO;
  else if (word == "cpu") *device = DEVICE_CPU;
  else if (word == "gpu") *device = DEVICE_GPU;
  else return -1;
  return 0;
}

// Whole text must be a decimal integer in [low, high].
int parse_int_in(const std::string& text, long low, long high, int* value) {
  // strtol would take " 4" and "+4" as 4, and would turn an empty text into 0 with nothing left
  // over.
  if (text.empty() || text[0] == ' ' || text[0] == '+') return -1;
  // strtol sets errno on overflow but never clears it; a stale value would refuse a good number.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The range is tested on the long, before the cast to int could change the value. "1.5" stops at
  // the dot, so *end refuses it.
  if (errno != 0 || *end != '\0' || v < low || v > high) return -1;
  *value = static_cast<int>(v);
  return 0;
}

// Digits with an optional fraction and exponent: strtod alone would also take "0x10" (as 16), "inf" and "nan".
bool is_decimal_number(const std::string& text) {
  size_t i = 0, digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') ++i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  // Digits may be absent on one side of the point, not both: "5." and ".5" pass, "." does not. A
  // leading sign also ends here, with no digit counted.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t exponent_start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    // An exponent needs a digit of its own: "2e" and "2e+" are refused, while "15e-1" goes on to
    // the end.
    if (i == exponent_start) return false;
  }
  return i == text.size();
}

// Whole text must be a finite decimal number above zero.
int parse_positive_ratio(const std::string& text, double* value) {
  if (!is_decimal_number(text)) return -1;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // errno catches numbers too large for a double, such as "1e999". Zero must be refused because a
  // ratio of 0.0 means "not given" later on.
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || !(v > 0.0)) return -1;
  *value = v;
  return 0;
}

int fail(std::string* error, const std::string& why) {
  *error = why;
  return STATUS_USAGE;
}

// Checks what no single option can: presence of the required ones and the level with a noise mode.
int check_complete(const UpscaleOptions& o, bool level_given, const std::string& level_text,
                   std::string* error) {
  // The order of these checks decides which fault is named when several are present. Empty paths
  // were refused during parsing, so an empty one here was never given.
  if (o.input.empty()) return fail(error, "missing -i INPUT");
  if (o.output.empty()) return fail(error, "missing -o OUTPUT");
  if (o.mode == MODE_NONE) return fail(error, "missing -m noise|scale|noise_scale");
  if (mode_resizes(o.mode) && o.ratio == 0.0) return fail(error, "missing --scale_ratio R");
  // Level 0 together with level_given marks a value that did not parse as 1 or 2. Scale mode skips
  // this test, so "--noise_level 7" is harmless there.
  if (mode_denoises(o.mode) && level_given && o.noise_level == 0)
    return fail(error, "noise level must be 1 or 2, not '" + level_text + "'");
  // The resampler has no OpenCL path: a GPU asked for by name would silently not be used.
  if (o.method == METHOD_LANCZOS && o.device == DEVICE_GPU) return fail(error, "--device gpu needs --method cnn");
  return STATUS_OK;
}

}  // namespace

// MODE_NOISE_SCALE satisfies both this and mode_resizes; MODE_NONE satisfies neither.
bool mode_denoises(UpscaleMode mode) { return mode == MODE_NOISE || mode == MODE_NOISE_SCALE; }
bool mode_resizes(UpscaleMode mode) { return mode == MODE_SCALE || mode == MODE_NOISE_SCALE; }

int parse_options(const std::vector<std::string>& args, UpscaleOptions* out, std::string* error) {
  UpscaleOptions o;
  bool level_given = false;
  std::string level_text;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // Help is seen only where an option name is due: in "-i -h" the -h is the path. It returns
    // before check_complete, so the line may be incomplete, but a fault to its left has already
    // been reported.
    if (name == "-h" || name == "--help") {
      o.help = true;
      *out = o;
      return STATUS_OK;
    }
    // Keep this list in step with the chain below, whose final else treats whatever name reaches
    // it as --noise_level.
    const bool takes_value = name == "-i" || name == "-o" || name == "-m" || name == "-j" ||
                             name == "--scale_ratio" || name == "--noise_level" || name == "--method" ||
                             name == "--device";
    if (!takes_value) {
      if (!name.empty() && name[0] == '-') return fail(error, "unknown option '" + name + "'");
      return fail(error, "unexpected argument '" + name + "'");
    }
    if (i + 1 >= args.size()) return fail(error, "missing value after " + name);
    // Stepping i past the value keeps it from being read as a name, which lets a path such as
    // "-dash.png" through.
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
      if (value == "cnn") o.method = METHOD_CNN;
      else if (value == "lanczos") o.method = METHOD_LANCZOS;
      else return fail(error, "method must be cnn or lanczos, not '" + value + "'");
    } else if (name == "--device") {
      if (parse_device(value, &o.device) != 0)
        return fail(error, "device must be auto, cpu or gpu, not '" + value + "'");
    } else if (name == "--scale_ratio") {
      if (parse_positive_ratio(value, &o.ratio) != 0)
        return fail(error, "scale ratio must be a number above 0, not '" + value + "'");
    } else {
      // A level is checked only once the mode is known: scale mode ignores it.
      level_given = true;
      level_text = value;
      // The parser leaves its target alone on failure, so 0 is stored explicitly; otherwise
      // "--noise_level 2 --noise_level 7" would keep the 2.
      if (parse_int_in(value, 1, 2, &o.noise_level) != 0) o.noise_level = 0;
    }
  }
  int status = check_complete(o, level_given, level_text, error);
  if (status != STATUS_OK) return status;
  // Filled in only after the check, and only for noise modes; scale mode without a level keeps 0.
  if (mode_denoises(o.mode) && !level_given) o.noise_level = 1;
  *out = o;
  return STATUS_OK;
}

// HelpNamesEveryOption searches this text for exact phrases such as "-m MODE", so rewording an
// option's entry can fail that test.
const char* usage_text() {
  return "usage: mirelo-converter_x64 -i INPUT -m noise|scale|noise_scale -o OUTPUT.png\n"
         "                            [-j THREADS] [--scale_ratio R] [--noise_level 1|2]\n"
         "                            [--method cnn|lanczos] [--device auto|cpu|gpu]\n"
         "  -i INPUT         image file to read: JPEG, PNG, GIF or WebP (first frame of an\n"
         "                   animation), BMP or TIFF\n"
         "  -m MODE          noise: remove noise and JPEG artefacts, size unchanged\n"
         "                   scale: resize by R\n"
         "                   noise_scale: remove noise, then resize by R\n"
         "  -j THREADS       use at most this many threads\n"
         "  --scale_ratio R  a decimal number above 0; the output is round(width*R) x round(height*R)\n"
         "  --noise_level L  1 (light) or 2 (strong); 1 when not given\n"
         "  --method M       cnn: the trained networks (default); lanczos: the Lanczos-3\n"
         "                   resampler and non-local means noise removal, no model files\n"
         "  --device D       where the networks run: gpu, an OpenCL device (OpenCV's\n"
         "                   OPENCV_OPENCL_DEVICE names it, else the first GPU); cpu, the\n"
         "                   processor; auto (default), the GPU when there is one, its first\n"
         "                   tile matches the processor's and it is faster\n"
         "  -o OUTPUT        the PNG to write; an existing file is replaced, never the input\n"
         "                   itself, a device or a pipe\n"
         "  Progress goes to standard output as lines \"progress DONE TOTAL\"; standard\n"
         "  error names the device that does the work in a line \"device: NAME\".\n"
         "  -h, --help       show this text\n";
}
