// The rules of one conversion job: which mode, ratio, level and thread count, where the output goes and under what name.
#include "convert/conversion_plan.h"

#include "common/files.h"
#include "common/copy_name.h"

namespace {

#ifdef _WIN32
// Turns the settings and one input path into the up-scaler's arguments and the place where its
// result goes. plan_conversion drives this: choose_mode reduces noise and size to a mode, and
// small table functions turn the same numbers into argument words and file-name tags.
// planned_output_path gives the output path alone, and plan_conversion takes its own from there,
// so the two agree. name_key stands apart: it decodes a path character by character, folds case
// and encodes it again, giving a key for comparison.
constexpr const char* executable_suffix = ".exe";
#else
constexpr const char* executable_suffix = "";
#endif

// The capital of a letter by the one-to-one mappings of the scripts name_key covers; anything else as it is.
char32_t capital_of(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    // 0xE0 starts the small letters of Latin-1; sharp s (0xDF) lies below it and stays.
    if (c < 0xE0) return c;
    if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;  // Latin-1, except the division sign
    if (c == 0xFF) return 0x178;
    // Latin Extended-A: pairs, capital first, except the runs that start with a lone letter.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c & 1) != 0 ? c - 1 : c;
    // In these runs the capital is the odd code: 0x142 becomes 0x141. The codes between the runs
    // (0x130, 0x131, 0x138, 0x149, 0x178, 0x17F) match no test and stay.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) == 0 ? c - 1 : c;
    // Final sigma needs its own case: 0x3C2 - 0x20 would be 0x3A2, which holds no letter.
    if (c >= 0x3B1 && c <= 0x3CB) return c == 0x3C2 ? 0x3A3 : c - 0x20;  // Greek; final sigma is sigma
    if (c == 0x3AC) return 0x386;
    // Accented Greek vowels lie outside the regular block, so each group has its own distance:
    // 0x3AD - 0x25 is 0x388, and below 0x3CD - 0x3F is 0x38E.
    if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;  // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) return (c & 1) != 0 ? c - 1 : c;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;  // fullwidth Latin
    return c;
}

// One UTF-8 character at text[*at], moving *at past it; a byte that starts no valid character is read as
// itself (above U+10FFFF, so that it never meets a real letter).
char32_t next_character(const std::string& text, size_t* at) {
    unsigned char first = static_cast<unsigned char>(text[*at]);
    int length = first < 0x80             ? 1
                 : (first & 0xE0) == 0xC0 ? 2
                 : (first & 0xF0) == 0xE0 ? 3
                 : (first & 0xF8) == 0xF0 ? 4
                                          : 0;
    char32_t c = length == 1 ? first : length == 2 ? first & 0x1F : length == 3 ? first & 0x0F : first & 0x07;
    // Tested before any further byte is read, so a character cut off by the end of the text is
    // invalid and nothing past the end is touched.
    bool valid = length > 0 && *at + length <= text.size();
    for (int i = 1; valid && i < length; ++i) {
        unsigned char next = static_cast<unsigned char>(text[*at + i]);
        valid = (next & 0xC0) == 0x80;
        c = (c << 6) | (next & 0x3F);
    }
    // Just the first byte is consumed, so reading resumes at the very next one. A lone 0xE9
    // becomes 0x1100E9, which capital_of leaves as it is.
    if (!valid) {
        *at += 1;
        return 0x110000 + first;
    }
    *at += length;
    return c;
}

// The reverse of next_character: a code from 0x110000 up goes out as the single byte it came from,
// other codes in their shortest UTF-8 form. 0xC9 gives 0xC3 0x89.
void append_utf8(char32_t c, std::string* out) {
    if (c >= 0x110000) {
        out->push_back(static_cast<char>(c - 0x110000));
    } else if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string name_key(const std::string& path, NameCase rule) {
    // Under the exact rule the bytes are not decoded at all, so "/" and "\" stay different too.
    if (rule == names_exact) return path;
    std::string key;
    key.reserve(path.size());
    for (size_t at = 0; at < path.size();) {
        char32_t c = next_character(path, &at);
        append_utf8(c == U'/' ? U'\\' : capital_of(c), &key);
    }
    return key;
}

std::string program_folder(const ConversionSettings& settings) {
    return settings.program_dir.empty() ? settings.start_dir : settings.program_dir;
}

int choose_mode(int32_t noise, int32_t size) {
    int mode = mode_scale;  // both at or below 0 (only edited settings give that): plain scaling
    // At most one of these three tests holds, and the zero-sum test after them has the last word:
    // 5 and -5 set mode_noise here but end as mode_scale.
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

// The empty string tells plan_conversion to leave the option out. Any other value but 1, negative
// ones included, gives "2"; level_tag must split the cases the same way, or the file name would
// show another level than the command.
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
    // Widened before the subtraction, since INT32_MIN - 1 does not fit in 32 bits.
    if (core == 1) n = static_cast<int64_t>(cpu_count) - 1;
    // Half of one processor and all but one of one are both 0, so the floor keeps at least one
    // thread.
    return n <= 0 ? 1 : static_cast<int>(n);
}

bool is_large_image(int64_t width, int64_t height) { return width * height >= 512 * 512; }

std::string join_path(const std::string& dir, const std::string& name) {
    // Without this a bare file name, whose folder_of is "", would move to the root.
    if (dir.empty()) return name;
    if (is_path_separator(dir.back())) return dir + name;
    return dir + path_separator + name;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of(path_separators);
    if (slash == std::string::npos) return "";
    // A root keeps its separator: "/" and "C:\".
    if (slash == 0) return path.substr(0, 1);
    // "C:" without its separator would mean the current folder of that drive, not its root.
    if (path_separator == '\\' && slash == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

std::string output_name(const std::string& path, int32_t noise, int32_t size) {
    size_t slash = path.find_last_of(path_separators);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched in the file name alone, so the dot in "/my.pics/photo" is no extension; of several
    // dots the last one counts, and "cat.photo.jpg" keeps "cat.photo".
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
    // Must choose the folder by the same rule as planned_output_path, or output_path would lie
    // outside output_dir.
    plan.output_dir = plan.create_output_dir ? join_path(settings.start_dir, "output") : folder_of(path);
    plan.output_path = planned_output_path(settings, path);

    int mode = choose_mode(settings.noise, settings.size);
    plan.args = {"-i",
                 path,
                 "-m",
                 mode_word(mode),
                 "-j",
                 std::to_string(thread_count(settings.core, settings.cpu_count)),
                 "--scale_ratio",
                 scale_ratio(settings.size)};
    if (*noise_level(settings.noise) != '\0') {
        plan.args.push_back("--noise_level");
        plan.args.push_back(noise_level(settings.noise));
    }
    // These two must stay last: set_output_path replaces whatever argument is at the end.
    plan.args.push_back("-o");
    plan.args.push_back(plan.output_path);
    return plan;
}

std::string with_copy_number(const std::string& output_path, int n) { return numbered_copy_path(output_path, n); }

// output_dir is not updated, which is why the new path must stay in the same folder. The plan must
// already have its arguments, as one from plan_conversion does, because back() needs a non-empty
// vector.
void set_output_path(ConversionPlan* plan, const std::string& output_path) {
    plan->output_path = output_path;
    plan->args.back() = output_path;  // "-o" and the path end the arguments
}
