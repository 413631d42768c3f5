// What a failed run is called in the progress area and the log, for each way a run can fail.
#include "convert/job_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace {

ProcessResult exited(int code) {
    ProcessResult r;
    r.started = 1;
    r.exited = 1;
    r.exit_code = code;
    return r;
}

ProcessResult killed_by(int sig) {
    ProcessResult r;
    r.started = 1;
    r.signal = sig;
    return r;
}

ProcessResult not_started(int error) {
    ProcessResult r;
    r.start_error = error;
    return r;
}

struct ReasonCase {
    const char* fault;
    JobFailure failure;
    std::string executable;
    std::string start_dir;
    ProcessResult process;
    std::string stderr_tail;
    std::string reason;
};

TEST(JobRun, FailureReasons) {
    const std::string x64 = "/opt/tool/mirelo-converter/mirelo-converter_x64";
    const std::string x86 = "/opt/tool/mirelo-converter/mirelo-converter_x86";
    const std::vector<ReasonCase> cases = {
        {"a missing up-scaler is named as the person sees it in the start directory", job_not_started, x64,
         "/opt/tool", not_started(ENOENT), "", "mirelo-converter/mirelo-converter_x64 not found"},
        {"the 32-bit build is named when it is the one missing", job_not_started, x86, "/opt/tool",
         not_started(ENOENT), "", "mirelo-converter/mirelo-converter_x86 not found"},
        {"a start directory with a trailing slash changes nothing", job_not_started, x64, "/opt/tool/",
         not_started(ENOENT), "", "mirelo-converter/mirelo-converter_x64 not found"},
        {"a program that is there but cannot start is not called missing", job_not_started, x64, "/opt/tool",
         not_started(EACCES), "", "mirelo-converter/mirelo-converter_x64 cannot be started: Permission denied"},
        {"a bare nonzero status", job_exit_status, x64, "/opt/tool", exited(3), "", "exit status 3"},
        {"blank stderr is no explanation", job_exit_status, x64, "/opt/tool", exited(1), "\n \n", "exit status 1"},
        {"the up-scaler's own last line explains better than a number", job_exit_status, x64, "/opt/tool",
         exited(1), "reading input\ncannot read input.jpg: not a JPEG\n", "cannot read input.jpg: not a JPEG"},
        {"a crash is named by its signal, not by what it printed", job_signal, x64, "/opt/tool", killed_by(SIGSEGV),
         "half done\n", "SIGSEGV"},
        {"killed from outside", job_signal, x64, "/opt/tool", killed_by(SIGKILL), "", "SIGKILL"},
        {"status 0 without a file is a failure of its own", job_no_output, x64, "/opt/tool", exited(0), "",
         "no output file"},
    };
    for (const ReasonCase& c : cases) {
        ConversionPlan plan;
        plan.executable = c.executable;
        EXPECT_EQ(job_failure_reason(c.failure, plan, c.start_dir, c.process, c.stderr_tail), c.reason) << c.fault;
    }
}

}  // namespace
