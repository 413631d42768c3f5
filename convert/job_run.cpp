// One up-scaler run watched to its end: progress as it comes, cancel, partial output removed, the failure named.
#include "convert/job_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/event_log.h"
#include "common/files.h"
#include "platform/services.h"
#include "common/copy_name.h"
#include "common/temp_name.h"

namespace {

// How often a run with nothing to say looks at the cancel flag.
constexpr int cancel_check_ms = 50;

// What the output file looked like before the run, to tell a new result from a stale one.
bool written_since(const PathFacts& before, const PathFacts& after) {
    if (after.kind != path_file) return false;
    return before.kind != path_file || before.modified != after.modified || before.size != after.size;
}

// The executable as the person sees it in the start directory: "mirelo-converter/mirelo-converter_x64".
std::string program_as_named(const std::string& executable, const std::string& start_dir) {
    std::string prefix =
        start_dir.empty() || is_path_separator(start_dir.back()) ? start_dir : start_dir + path_separator;
    if (!prefix.empty() && executable.compare(0, prefix.size(), prefix) == 0) return executable.substr(prefix.size());
    return executable;
}

bool cancel_asked(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// The shipped up-scaler begins each of its messages so.
const std::string upscaler_says = "mirelo-converter: ";

// A message names the input or the output, so it takes one line more for each line break in the arguments.
size_t message_lines(const ConversionPlan& plan) {
    size_t lines = 1;
    for (const std::string& a : plan.args)
        for (char ch : a) lines += ch == '\n' ? 1 : 0;
    return lines;
}

std::string trimmed(const std::string& text) {
    auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    size_t start = 0, end = text.size();
    while (end > start && blank(text[end - 1])) --end;
    while (start < end && blank(text[start])) ++start;
    return text.substr(start, end - start);
}

// The up-scaler's last message in its error text: its last line that begins with upscaler_says and at most
// most_lines lines from there; without one, the last line that is not blank. Line breaks within are kept.
std::string last_message(const std::string& text, size_t most_lines) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();  // Windows' C runtime writes "\r\n"
        lines.push_back(line);
        start = end + 1;
    }
    for (size_t i = lines.size(); i-- > 0;) {
        if (lines[i].compare(0, upscaler_says.size(), upscaler_says) != 0) continue;
        std::string message = lines[i];
        for (size_t k = i + 1; k < lines.size() && k < i + most_lines; ++k) message += "\n" + lines[k];
        return trimmed(message);
    }
    return last_text_line(text);
}

// How a run that ended badly is told: first what ended it, then what the up-scaler said, should it have said why.
std::string end_told(const char* what, const ProcessResult& process, const std::string& said) {
    std::string how;
    child_end(process, &how);
    std::string told = std::string("the up-scaler ") + what + " (" + how + ")";
    if (said.compare(0, upscaler_says.size(), upscaler_says) == 0) told += "; it said: " + said;
    return told;
}

}  // namespace

std::string job_failure_reason(JobFailure failure, const ConversionPlan& plan, const std::string& start_dir,
                               const ProcessResult& process, const std::string& stderr_tail) {
    std::string said = last_message(stderr_tail, message_lines(plan));
    std::string reason;
    switch (failure) {
        case job_not_started: {
            std::string program = program_as_named(plan.executable, start_dir);
            if (process.start_error == ENOENT)
                reason = program + " not found";
            else
                reason = program + " cannot be started: " + std::strerror(process.start_error);
            break;
        }
        case job_exit_status: reason = said.empty() ? "exit status " + std::to_string(process.exit_code) : said; break;
        case job_crashed: reason = end_told("crashed", process, said); break;
        case job_stopped: reason = end_told("was stopped", process, said); break;
        case job_no_output: reason = "no output file"; break;
        case job_cancelled: reason = "cancelled"; break;
        case job_bad_output: reason = output_place_problem(plan); break;
        case job_refused:
        case job_ok: break;
    }
    return one_line_text(reason);
}

std::string output_place_problem(const ConversionPlan& plan) {
    std::string dir = folder_of(plan.output_path);
    // A regular file where the folder should be lacks the search right, so the write check alone calls it
    // "Permission denied"; the fault is that it is no folder.
    const PathKind kind = path_facts(dir).kind;
    int error = kind != path_missing && kind != path_folder ? ENOTDIR : folder_write_error(dir);
    if (error != 0) return "cannot write in " + dir + ": " + std::strerror(error);
    size_t limit = static_cast<size_t>(file_name_limit(dir));
    for (const std::string& path : {plan.output_path, upscaler_temp_path(plan.output_path, widest_process_id)}) {
        size_t name_bytes = file_name_length(path.substr(path.find_last_of(path_separators) + 1));
        if (name_bytes > limit)
            return "output name too long: " + std::to_string(name_bytes) + " bytes, the file system takes " +
                   std::to_string(limit);
    }
    return "";
}

// Removes what a run that did not succeed left, and only what it left: its temporary file, the one named by its own
// process id, left when it was killed (SIGKILL, or TerminateProcess on Windows) before it could clean up. Another
// run's temporary file beside it is that run's; a file at the output name may be anyone's.
static void remove_leftovers(const ConversionPlan& plan, int64_t upscaler_pid, JobResult* result) {
    if (upscaler_pid > 0)
        result->temp_removed = remove_file(upscaler_temp_path(plan.output_path, uint64_t(upscaler_pid))) == 0 ? 1 : 0;
}

// The copy number of the up-scaler's last "output-copy: N" line, when the copy is there; 0 otherwise. Only the last
// line counts, and only one that holds nothing but the number: a message naming a file may hold anything.
static int output_copy_of(const ConversionPlan& plan, const std::string& stderr_tail) {
    const std::string prefix = output_copy_line;
    std::string line = stderr_tail;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    size_t start = line.rfind('\n');
    line = start == std::string::npos ? line : line.substr(start + 1);
    if (line.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string digits = line.substr(prefix.size());
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int n = std::stoi(digits);
    return n >= 2 && path_facts(with_copy_number(plan.output_path, n)).kind == path_file ? n : 0;
}

JobResult run_job(const ConversionPlan& plan, const std::string& start_dir, const std::atomic<bool>* cancel,
                  const std::function<void(const ChildProgress&)>& on_progress,
                  const std::function<void(const std::string&)>& on_device) {
    JobResult result;
    // Already there, or cannot be made: the up-scaler is run anyway, and the place is checked below.
    if (plan.create_output_dir) make_folder(plan.output_dir);
    if (cancel_asked(cancel)) {
        result.failure = job_cancelled;
        result.reason = "cancelled";
        return result;
    }
    std::string place_problem = output_place_problem(plan);
    if (!place_problem.empty()) {
        result.failure = job_bad_output;
        result.reason = one_line_text(place_problem);
        return result;
    }
    const PathFacts before = path_facts(plan.output_path);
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
        std::string device = child_device(child);
        if (device != result.device) {
            result.device = device;
            if (on_device) on_device(device);
        }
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
    result.failure_said = child_failure_kind(child);
    child_release(child);

    const int copy = cancelled ? 0 : output_copy_of(plan, stderr_tail);
    const PathFacts after = path_facts(plan.output_path);
    result.output_written = copy > 0 || written_since(before, after) ? 1 : 0;
    std::string how;
    ChildEnd end = child_end(result.process, &how);
    // A stop is said only where the system tells one: TerminateProcess (taskkill /F) leaves a status that reads
    // exactly like one the up-scaler chose, so on Windows a plain status stays an exit status, as on POSIX.
    if (cancelled)
        result.failure = job_cancelled;
    else if (end == child_end_crash)
        result.failure = job_crashed;
    else if (end == child_end_stopped)
        result.failure = job_stopped;
    else if (result.process.exit_code != 0)
        result.failure = job_exit_status;
    else if (!result.output_written)
        result.failure = job_no_output;
    if (result.failure != job_ok) remove_leftovers(plan, result.upscaler_pid, &result);
    if (result.failure == job_ok) result.output_path = with_copy_number(plan.output_path, copy);
    if (result.failure == job_ok && copy > 0)
        result.note = one_line_text("a file appeared at " + plan.output_path +
                                    " while it was converted and is kept; the result is " + result.output_path);
    result.reason = job_failure_reason(result.failure, plan, start_dir, result.process, stderr_tail);
    return result;
}
