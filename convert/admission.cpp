// Admission of one path: the file check and the size check.
#include "convert/admission.h"

#include <cstdint>

#include "convert/conversion_plan.h"
#include "convert/folder_walk.h"
#include "common/files.h"
#include "platform/image_probe.h"
#include "platform/services.h"

namespace {

// The up-scaler runs in its own folder, so a relative path must be fixed to ours first.
std::string absolute_input_path(const std::string& path) {
    if (path.empty() || is_absolute_path(path)) return path;
    std::string cwd = start_directory();
    return cwd.empty() ? "" : join_path(cwd, path);
}

bool is_regular_file_path(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    return path_facts(path).kind == path_file;
}

}  // namespace

AdmissionCheck check_admission(const ConversionSettings& settings, const std::string& path, std::string* absolute,
                               std::string* unreadable, int64_t* pixels) {
    if (pixels != nullptr) *pixels = -1;
    *absolute = absolute_input_path(path);
#ifdef _WIN32
    // Asked about CON.png, Windows answers for the console: such a name is refused for what it is.
    const size_t cut = absolute->find_last_of("\\/");
    const char* problem = windows_name_problem(cut == std::string::npos ? *absolute : absolute->substr(cut + 1));
    if (problem != nullptr) {
        if (unreadable != nullptr) *unreadable = problem;
        return admit_skip_not_a_file;
    }
#endif
    if (!is_regular_file_path(*absolute)) return admit_skip_not_a_file;
    if (settings.caution != 0 && pixels == nullptr) return admit_now;
    int64_t width = 0, height = 0;
    std::string error;
    int probe = read_image_size(*absolute, &width, &height, &error);
    // A header may claim any size: past 2^31 a side the product could overflow, and no estimate needs it.
    if (probe == 0 && pixels != nullptr && width > 0 && height > 0 && width < (int64_t(1) << 31) &&
        height < (int64_t(1) << 31))
        *pixels = width * height;
    if (settings.caution != 0) return admit_now;
    if (probe == -2 && unreadable != nullptr) *unreadable = error;
    if (probe < 0) return admit_skip_not_an_image;
    // An image whose size the header keeps to itself: the up-scaler reads it or says why not.
    if (probe == 1) return admit_now;
    return is_large_image(width, height) ? admit_ask_first : admit_now;
}

int ask_large_image_question(const LargeImageQuestion& question) {
    if (question.ask == nullptr) return 0;
    return question.ask(question.caption, question.text) != 0 ? 1 : 0;
}
