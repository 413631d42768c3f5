// Checks, before any work is done, that the output can be written where it is asked for.
//
// Without it a read-only folder or an over-long name would show only when the finished picture is
// written, after minutes of work. Permissions are not read: the probe is the real create (as root,
// only a read-only file system or a path through a file refuses it).
#include "upscaler/output_place.h"

#include <cerrno>
#include <cstring>

#include "common/files.h"
#include "upscaler/system/files.h"
#include "upscaler/system/temp_cleanup.h"
#include "upscaler/temp_file.h"
#include "common/temp_name.h"

namespace {

std::string name_of(const std::string& path) {
    const size_t slash = path.find_last_of(temp_name_separators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int fail(int error, std::string* reason) {
    *reason = std::strerror(error);
    return -1;
}

}  // namespace

std::string output_kind_problem(const std::string& path) {
    const PathFacts facts = path_facts(path);
    switch (facts.kind) {
        case path_missing:
        case path_file: return "";
        case path_folder: return std::strerror(EISDIR);
        default: break;
    }
    if (facts.other == other_reserved_name)
        return "the name is a device name reserved by Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any "
               "extension)";
    return std::string(path_other_words(facts.other)) + " stands there, not a file; it is left as it is";
}

int check_output_place(const std::string& path, std::string* reason) {
    const std::string name = name_of(path);
    if (name.empty() || name == "." || name == "..") return fail(EISDIR, reason);
    *reason = output_kind_problem(path);
    if (!reason->empty()) return -1;
    const std::string temp = upscaler_temp_path(path, current_process_id());
    if (file_names_fit(path, name_of(temp)) != 0) return fail(errno, reason);
    if (path_facts(path).kind == path_folder) return fail(EISDIR, reason);
    // Before any work: the file standing there at this point is the one a result may replace (put_result_in_place).
    note_output_at_start(path);
    const int fd = create_temp_file(path);
    if (fd < 0) return fail(errno, reason);
    file_close(fd);
    remove_file(temp);
    temp_cleanup_disarm();
    return 0;
}
