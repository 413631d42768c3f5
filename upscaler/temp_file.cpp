// Creates the up-scaler's temporary output file under its per-run name, and puts the finished one in place.
//
// The name follows from the output path and this process's id (common/temp_name.h), so that the front end can find
// and remove it after a SIGKILL, and a second run on the same output has a name of its own. A file of that name
// is a leftover of an earlier process that had the same id: it is removed and the new one made anew
// (temp_file_create), so a link planted under the name is never followed and never written through.
//
// A run takes minutes, and meanwhile someone may save a file of their own at the output name. Only the file that
// stood there when the run began is the caller's to replace; anything else found there at the end is kept.
#include "upscaler/temp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/copy_name.h"
#include "common/files.h"
#include "upscaler/system/files.h"
#include "upscaler/system/temp_cleanup.h"
#include "common/temp_name.h"

namespace {

// Past this many copies the folder is taken to be full of them and the run fails instead.
constexpr int last_copy = 999;

// What stood at the output as the run began; one output per run.
struct OutputAtStart {
    std::string path;  // "" until noted
    FileStamp stamp;
};
OutputAtStart output_at_start;

// The result as the next free numbered copy; the number taken, or -1 with *reason.
int place_as_copy(const std::string& temp, const std::string& output_path, std::string* reason) {
    for (int n = 2; n <= last_copy; ++n) {
        if (rename_no_replace(temp, numbered_copy_path(output_path, n)) == 0) return n;
        if (errno != EEXIST) {
            *reason = std::string(
                          "a file appeared at this name while the picture was made and is kept; the result "
                          "cannot be put beside it: ") +
                      std::strerror(errno);
            return -1;
        }
    }
    *reason = "a file appeared at this name while the picture was made and is kept; its numbered copies up to (" +
              std::to_string(last_copy) + ") are all taken";
    return -1;
}

}  // namespace

int create_temp_file(const std::string& output_path) {
    const std::string temp = upscaler_temp_path(output_path, current_process_id());
    // Armed before the file exists, so that no moment leaves it unguarded.
    temp_cleanup_arm(temp.c_str());
    const int fd = temp_file_create(temp);
    if (fd < 0) {
        const int error = errno;
        temp_cleanup_disarm();
        errno = error;
    }
    return fd;
}

void note_output_at_start(const std::string& output_path) {
    output_at_start.path = output_path;
    output_at_start.stamp = file_stamp(output_path);
}

int put_result_in_place(const std::string& temp, const std::string& output_path, std::string* reason) {
    const bool noted = !output_at_start.path.empty() && output_at_start.path == output_path;
    const FileStamp now = file_stamp(output_path);
    if (!noted || (now.exists && now == output_at_start.stamp)) {
        if (replace_file(temp, output_path) == 0) return 0;
        *reason = std::strerror(errno);
        return -1;
    }
    if (!now.exists) {
        if (rename_no_replace(temp, output_path) == 0) return 0;
        if (errno != EEXIST) {
            *reason = std::strerror(errno);
            return -1;
        }
    }
    const int n = place_as_copy(temp, output_path, reason);
    if (n < 0) return -1;
    std::fprintf(stderr,
                 "mirelo-converter: %s: a file appeared at this name while the picture was made; it is kept, "
                 "and the result is %s\n%s%d\n",
                 output_path.c_str(), numbered_copy_path(output_path, n).c_str(), output_copy_line, n);
    std::fflush(stderr);
    return 0;
}
