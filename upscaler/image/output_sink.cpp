// Where an output picture's bytes go: a hidden temporary file that takes the output's place only once it is whole,
// or the standard output.
//
// The temporary file lies in the target's folder, so that the rename over the target is one step within one file
// system: readers see the old file or the new one, never a part. Every write is checked, so a full disk does not
// pass for success. A signal that stops the program while the file is written removes it (temp_cleanup); after a
// kill the front end removes it, finding it by its name, which follows from the target's path and the process id
// (common/temp_name.h). The standard output has no such safety: a run that fails there has written part of a picture, as
// any program writing to a pipe would, and says so by its status.
#include "upscaler/image/output_sink.h"

#include <cerrno>
#include <cstring>

#include "upscaler/image/output_format.h"
#include "upscaler/output_place.h"
#include "common/files.h"
#include "upscaler/system/files.h"
#include "upscaler/system/standard_output.h"
#include "upscaler/system/temp_cleanup.h"
#include "upscaler/temp_file.h"
#include "common/temp_name.h"

struct OutputSink {
    std::string path, temp;  // temp empty for the standard output
    int fd = -1;
    bool finished = false;
};

namespace {

// The standard output's descriptor once claimed; it serves one sink.
int claimed_standard_output = -1;

std::string system_words(int error) { return std::strerror(error != 0 ? error : EIO); }

void drop_sink(OutputSink* s) {
    if (s == nullptr) return;
    if (s->fd >= 0) file_close(s->fd);
    if (!s->temp.empty() && !s->finished) remove_file(s->temp);
    if (!s->temp.empty()) temp_cleanup_disarm();
    delete s;
}

int finish_temp_file(OutputSink* s, std::string* reason) {
    const int fd = s->fd;
    s->fd = -1;
    // Checked again at the last moment: a device or pipe put there while the picture was made is never replaced.
    const std::string in_the_way = output_kind_problem(s->path);
    if (!in_the_way.empty()) {
        file_close(fd);
        *reason = in_the_way;
        return -1;
    }
    if (file_sync_close(fd) != 0) {
        *reason = system_words(errno);
        return -1;
    }
    if (put_result_in_place(s->temp, s->path, reason) != 0) return -1;
    s->finished = true;
    temp_cleanup_disarm();
    return 0;
}

}  // namespace

int sink_claim_standard_output(std::string* reason) {
    if (standard_output_is_terminal()) {
        *reason = "is a terminal; a picture is not written there (redirect it to a file or a program)";
        return -1;
    }
    claimed_standard_output = standard_output_take();
    if (claimed_standard_output >= 0) return 0;
    *reason = system_words(errno);
    return -1;
}

OutputSinkPtr sink_open(const std::string& path, std::string* reason) {
    OutputSinkPtr s(new OutputSink, drop_sink);
    s->path = path;
    if (path == standard_output_name) {
        if (claimed_standard_output < 0) {
            *reason = "internal error: the standard output was not claimed";
            return {nullptr, drop_sink};
        }
        s->fd = claimed_standard_output;
        claimed_standard_output = -1;
        return s;
    }
    s->fd = create_temp_file(path);
    if (s->fd < 0) {
        *reason = system_words(errno);
        return {nullptr, drop_sink};
    }
    s->temp = upscaler_temp_path(path, current_process_id());
    return s;
}

int sink_write(OutputSink* s, const void* data, size_t size, std::string* reason) {
    if (file_write_all(s->fd, static_cast<const unsigned char*>(data), size) == 0) return 0;
    *reason = system_words(errno);
    return -1;
}

int sink_finish(OutputSink* s, std::string* reason) {
    if (!s->temp.empty()) return finish_temp_file(s, reason);
    s->finished = true;
    file_close(s->fd);
    s->fd = -1;
    return 0;
}
