// The conversion job: size check, plan, output folder, the up-scaler run, then the working directory put back.
#include "convert/convert_image.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "convert/conversion_plan.h"
#include "platform/image_probe.h"
#include "platform/process.h"
#include "platform/services.h"

namespace fs = std::filesystem;

namespace {

// The up-scaler runs in its own folder, so a relative path must be fixed to ours first.
std::string absolute_input_path(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string cwd = start_directory();
    return cwd.empty() ? "" : join_path(cwd, path);
}

bool is_regular_file_path(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

// What the output file looked like before the run, to tell a new result from a stale one.
struct FileStamp {
    bool exists = false;
    fs::file_time_type modified;
    uintmax_t size = 0;
};

FileStamp stamp_of(const std::string& path) {
    FileStamp stamp;
    std::error_code ec;
    fs::path p(path);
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

// Returns 1 when the job may go on: small enough, or the user said Yes. -1 when the file is no image.
int pass_size_check(const std::string& path, const LargeImageQuestion& question, ConversionOutcome* outcome) {
    int64_t width = 0, height = 0;
    if (read_image_size(path, &width, &height) != 0) return -1;
    if (!is_large_image(width, height)) return 1;
    outcome->asked = 1;
    return ask_yes_no(question.caption, question.text) != 0 ? 1 : 0;
}

void run_plan(const ConversionPlan& plan, ConversionOutcome* outcome) {
    if (plan.create_output_dir) {
        std::error_code ec;  // already there, or cannot be made: the up-scaler is run anyway
        fs::create_directory(fs::path(plan.output_dir), ec);
    }
    FileStamp before = stamp_of(plan.output_path);
    ProcessResult run = run_process(plan.executable, plan.args, plan.working_dir);
    outcome->end = conversion_ran;
    outcome->started = run.started;
    outcome->start_error = run.start_error;
    outcome->exit_code = run.exited ? run.exit_code : -1;
    outcome->signal = run.signal;
    outcome->output_written = written_since(before, stamp_of(plan.output_path)) ? 1 : 0;
}

}  // namespace

ConversionOutcome convert_image(const ConversionSettings& settings, const std::string& path,
                                const LargeImageQuestion& question) {
    ConversionOutcome outcome;
    std::string input = absolute_input_path(path);
    if (!is_regular_file_path(input)) {
        outcome.end = conversion_skipped_not_a_file;
        return outcome;
    }
    if (settings.caution == 0) {
        int pass = pass_size_check(input, question, &outcome);
        if (pass < 0) outcome.end = conversion_skipped_not_an_image;
        if (pass == 0) outcome.end = conversion_declined;
        if (pass != 1) return outcome;
    }
    ConversionPlan plan = plan_conversion(settings, input);
    outcome.output_path = plan.output_path;
    run_plan(plan, &outcome);
    // Undoes any move of the working directory made meanwhile, e.g. by the file dialog.
    set_working_directory(settings.start_dir);
    sleep_ms(1);
    return outcome;
}
