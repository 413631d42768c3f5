// The rules of one conversion job: which mode, ratio, level and thread count, where the output goes and under what name.
#include "convert/conversion_plan.h"

#include "platform/files.h"

namespace {

#ifdef _WIN32
constexpr const char* executable_suffix = ".exe";
#else
constexpr const char* executable_suffix = "";
#endif

}  // namespace

std::string program_folder(const ConversionSettings& settings) {
    return settings.program_dir.empty() ? settings.start_dir : settings.program_dir;
}

int choose_mode(int32_t noise, int32_t size) {
    int mode = mode_scale;  // both at or below 0 (only edited settings give that): plain scaling
    if (noise > 0 && size > 0) mode = mode_noise_scale;
    if (noise > 0 && size <= 0) mode = mode_noise;
    if (noise <= 0 && size > 0) mode = mode_scale;
    // The sum in 64 bits: two large edited values must not overflow.
    if (static_cast<int64_t>(noise) + size == 0) mode = mode_scale;
    return mode;
}

const char* mode_word(int mode) {
    if (mode == mode_noise) return "noise";
    if (mode == mode_noise_scale) return "noise_scale";
    return "scale";
}

const char* mode_tag(int mode) {
    if (mode == mode_noise) return "(noise)";
    if (mode == mode_noise_scale) return "(noise_scale)";
    return "(scale)";
}

const char* scale_ratio(int32_t size) {
    switch (size) {
        case 0: return "1.0";
        case 1: return "1.5";
        case 2: return "1.6";
        default: return "2.0";
    }
}

const char* scale_tag(int32_t size) {
    switch (size) {
        case 0: return "(x1.0)";
        case 1: return "(x1.5)";
        case 2: return "(x1.6)";
        default: return "(x2.0)";
    }
}

const char* noise_level(int32_t noise) {
    if (noise == 0) return "";
    return noise == 1 ? "1" : "2";
}

const char* level_tag(int32_t noise) {
    if (noise == 0) return "";
    return noise == 1 ? "(level1)" : "(level2)";
}

int thread_count(int32_t core, int32_t cpu_count) {
    int64_t n = cpu_count;  // any other core value: all processors
    if (core == 0) n = cpu_count / 2;
    if (core == 1) n = static_cast<int64_t>(cpu_count) - 1;
    return n <= 0 ? 1 : static_cast<int>(n);
}

bool is_large_image(int64_t width, int64_t height) { return width * height >= 512 * 512; }

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (is_path_separator(dir.back())) return dir + name;
    return dir + path_separator + name;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of(path_separators);
    if (slash == std::string::npos) return "";
    // A root keeps its separator: "/" and "C:\".
    if (slash == 0) return path.substr(0, 1);
    if (path_separator == '\\' && slash == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

std::string output_name(const std::string& path, int32_t noise, int32_t size) {
    size_t slash = path.find_last_of(path_separators);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // No dot: the tags follow the whole name.
    if (dot != std::string::npos) name.resize(dot);
    int mode = choose_mode(noise, size);
    return name + mode_tag(mode) + scale_tag(size) + level_tag(noise) + ".png";
}

std::string planned_output_path(const ConversionSettings& settings, const std::string& path) {
    std::string dir = settings.output != 0 ? join_path(settings.start_dir, "output") : folder_of(path);
    return join_path(dir, output_name(path, settings.noise, settings.size));
}

ConversionPlan plan_conversion(const ConversionSettings& settings, const std::string& path) {
    ConversionPlan plan;
    plan.working_dir = join_path(program_folder(settings), "mirelo-converter");
    std::string program = settings.is_64bit_os ? "mirelo-converter_x64" : "mirelo-converter_x86";
    plan.executable = join_path(plan.working_dir, program + executable_suffix);
    plan.create_output_dir = settings.output != 0;
    plan.output_dir = plan.create_output_dir ? join_path(settings.start_dir, "output") : folder_of(path);
    plan.output_path = planned_output_path(settings, path);

    int mode = choose_mode(settings.noise, settings.size);
    plan.args = {"-i", path, "-m", mode_word(mode), "-j",
                 std::to_string(thread_count(settings.core, settings.cpu_count)),
                 "--scale_ratio", scale_ratio(settings.size)};
    if (*noise_level(settings.noise) != '\0') {
        plan.args.push_back("--noise_level");
        plan.args.push_back(noise_level(settings.noise));
    }
    plan.args.push_back("-o");
    plan.args.push_back(plan.output_path);
    return plan;
}

std::string with_copy_number(const std::string& output_path, int n) {
    if (n < 2) return output_path;
    const std::string png = ".png";
    size_t cut = output_path.size() >= png.size() && output_path.compare(output_path.size() - png.size(), png.size(),
                                                                         png) == 0
                     ? output_path.size() - png.size()
                     : output_path.size();
    return output_path.substr(0, cut) + " (" + std::to_string(n) + ")" + output_path.substr(cut);
}

void set_output_path(ConversionPlan* plan, const std::string& output_path) {
    plan->output_path = output_path;
    plan->args.back() = output_path;  // "-o" and the path end the arguments
}
