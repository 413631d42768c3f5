// The rules of one conversion job as pure functions: mode, ratio, level, threads, names and the up-scaler's command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/conversion_settings.h"

enum ConversionMode { mode_noise = 0, mode_scale = 1, mode_noise_scale = 2 };

// The folder holding the program's own files and mirelo-converter/: program_dir, or start_dir when that is "".
std::string program_folder(const ConversionSettings& settings);

int choose_mode(int32_t noise, int32_t size);
const char* mode_word(int mode);         // "noise", "scale", "noise_scale"
const char* mode_tag(int mode);          // "(noise)", ...
const char* scale_ratio(int32_t size);   // "1.0", "1.5", "1.6", "2.0"
const char* scale_tag(int32_t size);     // "(x1.0)", ...
const char* noise_level(int32_t noise);  // "" for none, else "1" or "2"
const char* level_tag(int32_t noise);    // "" for none, else "(level1)" or "(level2)"
int thread_count(int32_t core, int32_t cpu_count);
// 512 by 512 pixels or more; the product is taken in 64 bits.
bool is_large_image(int64_t width, int64_t height);

// "a" + "b" -> "a/b" with exactly one separator between them ('\\' on Windows).
std::string join_path(const std::string& dir, const std::string& name);
// The folder part of a path: "/pics/cat.jpg" -> "/pics", "/cat.jpg" -> "/"; on Windows also "C:\\cat.jpg" -> "C:\\".
std::string folder_of(const std::string& path);
// The input's file name with its last extension replaced by the tags and ".png".
std::string output_name(const std::string& path, int32_t noise, int32_t size);

// Where the job for an absolute input path writes: plan_conversion's output_path, without building the rest.
std::string planned_output_path(const ConversionSettings& settings, const std::string& path);
// How a file system compares names: byte for byte (POSIX), or ignoring letter case (Windows, whose names are also
// equal under either separator).
enum NameCase { names_exact = 0, names_ignore_case = 1 };
#ifdef _WIN32
constexpr NameCase system_name_case = names_ignore_case;
#else
constexpr NameCase system_name_case = names_exact;
#endif
// The path as the file system tells names apart: two paths with the same key name one file. Ignoring case folds
// each letter to its capital by the simple one-to-one mappings (Basic Latin, Latin-1, Latin Extended-A, Greek,
// Cyrillic and fullwidth Latin), as the upcase table of NTFS does for these scripts, and '/' becomes '\'.
std::string name_key(const std::string& path, NameCase rule);

// The n-th job of one run wanting the same output: " (n)" before ".png"; n below 2 leaves the path as it is.
std::string with_copy_number(const std::string& output_path, int n);

struct ConversionPlan {
    std::string executable;
    std::string working_dir;
    std::vector<std::string> args;  // argv[1..]
    std::string output_dir;
    bool create_output_dir = false;  // the "output" folder under the start directory
    std::string output_path;
};

// The whole job for one absolute input path: reads the six settings and the three probed facts.
ConversionPlan plan_conversion(const ConversionSettings& settings, const std::string& path);
// The same plan writing to another output path (of the same folder).
void set_output_path(ConversionPlan* plan, const std::string& output_path);
