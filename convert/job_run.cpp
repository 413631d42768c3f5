// One up-scaler run watched to its end: progress as it comes, cancel, partial output removed, the failure named.
#include "convert/job_run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/files.h"
#include "platform/services.h"
#include "upscaler/temp_name.h"

namespace fs = std::filesystem;

namespace {

// How often a run with nothing to say looks at the cancel flag.
constexpr int cancel_check_ms = 50;

// What the output file looked like before the run, to tell a new result from a stale one.
struct FileStamp {
    bool exists = false;
    fs::file_time_type modified;
    uintmax_t size = 0;
};

FileStamp stamp_of(const std::string& path) {
    FileStamp stamp;
    std::error_code ec;
    fs::path p = fs_path(path);
    if (!fs::is_regular_file(p, ec)) return stamp;
    stamp.modified = fs::last_write_time(p, ec);
    if (ec) return stamp;
    stamp.size = fs::file_size(p, ec);
    stamp.exists = !ec;
    return stamp;
}

bool written_since(const FileStamp& before, const FileStamp& after) {
    if (!after.exists) return false;
    return !before.exists || before.modified != after.modified || before.size != after.size;
}

// The executable as the person sees it in the start directory: "mirelo-converter/mirelo-converter_x64".
std::string program_as_named(const std::string& executable, const std::string& start_dir) {
    std::string prefix = start_dir.empty() || is_path_separator(start_dir.back()) ? start_dir
                                                                                : start_dir + path_separator;
    if (!prefix.empty() && executable.compare(0, prefix.size(), prefix) == 0) return executable.substr(prefix.size());
    return executable;
}

bool cancel_asked(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

}  // namespace

std::string job_failure_reason(JobFailure failure, const ConversionPlan& plan, const std::string& start_dir,
                               const ProcessResult& process, const std::string& stderr_tail) {
    switch (failure) {
        case job_not_started: {
            std::string program = program_as_named(plan.executable, start_dir);
            if (process.start_error == ENOENT) return program + " not found";
            return program + " cannot be started: " + std::strerror(process.start_error);
        }
        case job_exit_status: {
            std::string said = last_text_line(stderr_tail);
            return said.empty() ? "exit status " + std::to_string(process.exit_code) : said;
        }
        case job_signal: return signal_name(process.signal);
        case job_no_output: return "no output file";
        case job_cancelled: return "cancelled";
        case job_bad_output: return output_place_problem(plan);
        case job_refused:
        case job_ok: break;
    }
    return "";
}

std::string output_place_problem(const ConversionPlan& plan) {
    std::string dir = folder_of(plan.output_path);
    int error = folder_write_error(dir);
    if (error != 0) return "cannot write in " + dir + ": " + std::strerror(error);
    size_t limit = static_cast<size_t>(file_name_limit(dir));
    for (const std::string& path : {plan.output_path, upscaler_temp_path(plan.output_path, kWidestProcessId)}) {
        size_t name_bytes = file_name_length(path.substr(path.find_last_of(path_separators) + 1));
        if (name_bytes > limit)
            return "output name too long: " + std::to_string(name_bytes) + " bytes, the file system takes " +
                   std::to_string(limit);
    }
    return "";
}

// Whether the file is a PNG to its end chunk. The shipped up-scaler puts its output in place whole, by a rename;
// a PNG cut short is a partial picture written in place.
static bool is_whole_png(const std::string& path) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static const unsigned char end_chunk[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    std::ifstream file(fs_path(path), std::ios::binary);
    unsigned char head[8] = {}, tail[12] = {};
    if (!file.read(reinterpret_cast<char*>(head), 8) || std::memcmp(head, signature, 8) != 0) return false;
    if (!file.seekg(-12, std::ios::end) || !file.read(reinterpret_cast<char*>(tail), 12)) return false;
    return std::memcmp(tail, end_chunk, 12) == 0;
}

// Removes what a run that did not succeed left, and only what it left. Its temporary file is the one named by its
// own process id, left when it was killed (SIGKILL, or TerminateProcess on Windows) before it could clean up;
// another run's temporary file beside it is that run's. A new output that is not a whole picture is a partial one
// written in place; a whole one may be another run's finished result on the same output (two copies of the
// program, the same picture dropped on both), or this run's, renamed into place just before it was killed: either
// way a good picture, kept.
static void remove_leftovers(const ConversionPlan& plan, bool output_existed, int64_t upscaler_pid,
                             JobResult* result) {
    std::error_code ec;
    if (!output_existed && fs::is_regular_file(fs::symlink_status(fs_path(plan.output_path), ec)) &&
        !is_whole_png(plan.output_path)) {
        result->output_removed = fs::remove(fs_path(plan.output_path), ec) ? 1 : 0;
        if (result->output_removed) result->output_written = 0;
    }
    if (upscaler_pid > 0)
        result->temp_removed =
            fs::remove(fs_path(upscaler_temp_path(plan.output_path, uint64_t(upscaler_pid))), ec) ? 1 : 0;
}

JobResult run_job(const ConversionPlan& plan, const std::string& start_dir, const std::atomic<bool>* cancel,
                  const std::function<void(const ChildProgress&)>& on_progress) {
    JobResult result;
    if (plan.create_output_dir) {
        std::error_code ec;  // already there, or cannot be made: the up-scaler is run anyway
        fs::create_directory(fs_path(plan.output_dir), ec);
    }
    if (cancel_asked(cancel)) {
        result.failure = job_cancelled;
        result.reason = "cancelled";
        return result;
    }
    std::string place_problem = output_place_problem(plan);
    if (!place_problem.empty()) {
        result.failure = job_bad_output;
        result.reason = place_problem;
        return result;
    }
    FileStamp before = stamp_of(plan.output_path);
    std::error_code ec;
    bool output_existed = fs::exists(fs::symlink_status(fs_path(plan.output_path), ec));
    int start_error = 0;
    ChildProcess* child = child_start(plan.executable, plan.args, plan.working_dir, &start_error);
    if (child == nullptr) {
        result.process.start_error = start_error;
        result.failure = job_not_started;
        result.reason = job_failure_reason(job_not_started, plan, start_dir, result.process, "");
        return result;
    }
    bool cancelled = false;
    std::vector<ChildProgress> progress;
    for (;;) {
        progress.clear();
        int running = child_poll(child, cancel_check_ms, &progress);
        if (on_progress)
            for (const ChildProgress& p : progress) on_progress(p);
        if (running == 0) break;
        if (cancel_asked(cancel)) {
            cancelled = true;
            child_terminate(child, job_terminate_grace_ms);
            break;
        }
    }
    result.process = child_result(child);
    result.upscaler_pid = child_process_id(child);
    std::string stderr_tail = child_stderr_tail(child);
    child_release(child);

    FileStamp after = stamp_of(plan.output_path);
    result.output_written = written_since(before, after) ? 1 : 0;
    if (cancelled) result.failure = job_cancelled;
    else if (result.process.signal != 0) result.failure = job_signal;
    else if (result.process.exit_code != 0) result.failure = job_exit_status;
    else if (!result.output_written) result.failure = job_no_output;
    if (result.failure != job_ok) remove_leftovers(plan, output_existed, result.upscaler_pid, &result);
    result.reason = job_failure_reason(result.failure, plan, start_dir, result.process, stderr_tail);
    return result;
}
