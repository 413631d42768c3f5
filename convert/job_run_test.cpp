// What a failed run is called in the progress area and the log, for each way a run can fail; what a run that did
// not succeed leaves behind; an output place that cannot take the result, found before the up-scaler starts.
#include "convert/job_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <thread>

#include "test_support/file_bytes.h"
#include "test_support/temp_folder.h"
#include "common/temp_name.h"

namespace fs = std::filesystem;

namespace {

// A run that ended by itself with this code. An exit code of 0 is used too: job_no_output is the
// failure of a run whose status was good.
ProcessResult exited(int code) {
    ProcessResult r;
    r.started = 1;
    r.exited = 1;
    r.exit_code = code;
    return r;
}

// A run ended by a signal: exited and exit_code keep their defaults, and the signal number is what
// the wording is made from.
ProcessResult killed_by(int sig) {
    ProcessResult r;
    r.started = 1;
    r.signal = sig;
    return r;
}

// The error is an errno value and started is left unset. job_failure_reason tells ENOENT ("not
// found") from the rest, which get the strerror text.
ProcessResult not_started(int error) {
    ProcessResult r;
    r.start_error = error;
    return r;
}

// One call of job_failure_reason and the text it must give. fault is printed when the check fails,
// so the row can be found from the test log.
struct ReasonCase {
    const char* fault;
    JobFailure failure;
    std::string executable;
    std::string start_dir;
    ProcessResult process;
    std::string stderr_tail;
    std::string reason;
};

// Calls job_failure_reason directly with made-up results, so no process runs. The start directory
// is cut off the front of the executable together with one separator: "/opt/tool" and "/opt/tool/"
// both leave "mirelo-converter/mirelo-converter_x64". The stderr rows hold no line with the
// up-scaler's prefix, so an exit status is explained by the last line that is not blank, while a
// crash leaves such words ("half done") out.
TEST(JobRun, FailureReasons) {
    const std::string x64 = "/opt/tool/mirelo-converter/mirelo-converter_x64";
    const std::string x86 = "/opt/tool/mirelo-converter/mirelo-converter_x86";
    const std::vector<ReasonCase> cases = {
        {"a missing up-scaler is named as the person sees it in the start directory", job_not_started, x64, "/opt/tool",
         not_started(ENOENT), "", "mirelo-converter/mirelo-converter_x64 not found"},
        {"the 32-bit build is named when it is the one missing", job_not_started, x86, "/opt/tool", not_started(ENOENT),
         "", "mirelo-converter/mirelo-converter_x86 not found"},
        {"a start directory with a trailing slash changes nothing", job_not_started, x64, "/opt/tool/",
         not_started(ENOENT), "", "mirelo-converter/mirelo-converter_x64 not found"},
        {"a program that is there but cannot start is not called missing", job_not_started, x64, "/opt/tool",
         not_started(EACCES), "", "mirelo-converter/mirelo-converter_x64 cannot be started: Permission denied"},
        {"a bare nonzero status", job_exit_status, x64, "/opt/tool", exited(3), "", "exit status 3"},
        {"blank stderr is no explanation", job_exit_status, x64, "/opt/tool", exited(1), "\n \n", "exit status 1"},
        {"the up-scaler's own last line explains better than a number", job_exit_status, x64, "/opt/tool", exited(1),
         "reading input\ncannot read input.jpg: not a JPEG\n", "cannot read input.jpg: not a JPEG"},
        {"a crash is named by its signal, not by what it printed", job_crashed, x64, "/opt/tool", killed_by(SIGSEGV),
         "half done\n", "the up-scaler crashed (segmentation fault, SIGSEGV)"},
        {"killed from outside", job_stopped, x64, "/opt/tool", killed_by(SIGKILL), "",
         "the up-scaler was stopped (killed, SIGKILL)"},
        {"status 0 without a file is a failure of its own", job_no_output, x64, "/opt/tool", exited(0), "",
         "no output file"},
    };
    for (const ReasonCase& c : cases) {
        // Only the executable is filled in. No arguments means no line breaks in them, so
        // message_lines allows a message one line.
        ConversionPlan plan;
        plan.executable = c.executable;
        EXPECT_EQ(job_failure_reason(c.failure, plan, c.start_dir, c.process, c.stderr_tail), c.reason) << c.fault;
    }
}

// A start directory holding the stand-in up-scaler, and a pictures folder.
class JobRunFiles : public StartFolderTest {
protected:
    void SetUp() override {
        // A fatal failure inside the helper returns only from the helper. The macro makes SetUp
        // return as well, so that the settings below are not made on a half-built start folder.
        ASSERT_NO_FATAL_FAILURE(make_start_folder("job_run_test", TEST_UPSCALER));
        settings.cpu_count = 2;
    }

    // An input whose lines steer the stand-in up-scaler, and the plan for it.
    ConversionPlan plan_for(const std::string& name, const std::string& script) {
        write_file(pics + "/" + name, script);
        return plan_conversion(settings, pics + "/" + name);
    }
    bool upscaler_ran() { return fs::exists(start + "/runs"); }
};

// One run and what must be on disk after it. output_after is about the output name, temp_after
// about the temporary file named by this run's own process id.
struct LeftoverCase {
    const char* fault;
    std::string script;
    bool existed_before;  // an older output was there before the run
    bool cancel;          // cancel once the temporary file is there
    JobFailure failure;
    bool output_after;
    bool temp_after;
    bool other_run_temp = false;  // another run on the same output has its temporary file there: it must stay
};

// Whether an up-scaler's temporary file for output is there, whichever run's.
bool some_temp_file_for(const std::string& output) {
    // Looks for ".<output name>.<anything>.part": for an output "p0.png" the name must begin with
    // ".p0.png." and end with ".part". The process id in the middle is left open because a caller
    // polling during a run does not know it yet.
    const fs::path out(output);
    const std::string prefix = "." + out.filename().string() + ".";
    // With the error code, a folder that cannot be opened gives an empty listing and the answer
    // false. The throwing form would end the whole test program when called from a helper thread,
    // and the output folder may not exist yet at the first poll.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(out.parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > 5 &&
            name.compare(name.size() - 5, 5, ".part") == 0)
            return true;
    }
    return false;
}

TEST_F(JobRunFiles, WhatARunThatDidNotSucceedLeavesBehind) {
    const std::vector<LeftoverCase> cases = {
        {"a file at the output name that was not there before a failed run was removed: the front end cannot tell it "
         "from one a person saved there meanwhile",
         "partial\nexit 3", false, false, job_exit_status, true, false},
        {"an output that existed before a failed run is never removed", "partial\nexit 3", true, false, job_exit_status,
         true, false},
        {"a SIGKILL (out of memory) left the up-scaler's hidden temporary file for good", "temp\nraise 9", false, false,
         job_stopped, false, false},
        {"a failure with words left the temporary file (or took the file at the output name with it)",
         "temp\npartial\nstderr no room\nexit 1", false, false, job_exit_status, true, false},
        {"the kill after the grace period left the temporary file", "ignore-term\ntemp\nsleep 30000", false, true,
         job_cancelled, false, false},
        {"a crash removed a file that appeared at the output name", "partial\nraise 11", false, false, job_crashed,
         true, false},
        {"a success keeps its output", "", false, false, job_ok, true, false},
        {"a failed run removed the temporary file of another run on the same output", "temp\nraise 9", false, false,
         job_stopped, false, false, true},
        {"a failed run removed the picture another run on the same output finished meanwhile", "whole\nexit 1", false,
         false, job_exit_status, true, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const LeftoverCase& c = cases[i];
        // Each row has its own input name (p0.jpg, p1.jpg, ...), so a file left by one row cannot
        // pass for the result of another.
        ConversionPlan plan = plan_for("p" + std::to_string(i) + ".jpg", c.script);
        // An id no Linux process has: the other run's.
        const std::string other_temp = upscaler_temp_path(plan.output_path, widest_process_id);
        if (c.other_run_temp) write_file(other_temp, "another run's rows");
        if (c.existed_before) write_file(plan.output_path, "older result");
        std::atomic<bool> cancel{false};
        std::thread canceller;
        if (c.cancel) {
            // run_job blocks this thread until the run is over, so the cancel has to come from a
            // second one.
            canceller = std::thread([&] {
                // Waits at most 2000 times 5 ms, about 10 seconds, and then cancels all the same:
                // a temporary file that never comes fails the checks instead of hanging until the
                // script's sleep ends.
                for (int t = 0; t < 2000 && !some_temp_file_for(plan.output_path); ++t)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                cancel = true;
            });
        }
        JobResult result = run_job(plan, start, &cancel, nullptr);
        // Joined before the row's variables go: the thread holds references to plan and cancel,
        // and destroying a thread that is still joinable ends the program. Rows without a cancel
        // never started one.
        if (canceller.joinable()) canceller.join();
        EXPECT_EQ(result.failure, c.failure) << c.fault << ": " << result.reason;
        EXPECT_EQ(fs::exists(plan.output_path), c.output_after) << c.fault;
        // Every row gets as far as starting the child. The next check builds its path from this
        // id, so with 0 it would look for a file no run makes and prove nothing.
        EXPECT_GT(result.upscaler_pid, 0) << c.fault;
        EXPECT_EQ(fs::exists(upscaler_temp_path(plan.output_path, uint64_t(result.upscaler_pid))), c.temp_after)
            << c.fault;
        // The other run's file is there exactly when this row wrote it, so the check also catches
        // one that was made by mistake.
        EXPECT_EQ(fs::exists(other_temp), c.other_run_temp) << c.fault;
        fs::remove(other_temp);
        // In this table a file found at the output name afterwards is new or changed since the
        // start, even over an older result, so output_written must agree with output_after also
        // for runs that failed.
        EXPECT_EQ(result.output_written != 0, c.output_after) << c.fault;
    }
}

struct AppearedCase {
    const char* fault;
    std::string end;  // how the run ends once the file has appeared; "cancel" for a cancel
    JobFailure failure;
    // Only empty or not matters here; the expected path itself is built with with_copy_number
    // below.
    std::string result_at;  // where the result is, "" for none
};

// The report's case: while a run goes, a person saves a file at its output name, and the run is then cancelled,
// fails, or succeeds. Gated on files: the file appears once the up-scaler's temporary file is there, and the
// up-scaler goes on only once it has.
TEST_F(JobRunFiles, AFileSavedAtTheOutputNameDuringTheRunIsKept) {
    const std::vector<AppearedCase> cases = {
        {"a cancel removed the file a person saved at the output name", "cancel", job_cancelled, ""},
        {"a failure removed it", "exit 3", job_exit_status, ""},
        {"a kill from outside removed it", "raise 9", job_stopped, ""},
        {"a result put beside it at a numbered copy was not found, nor said", "output-copy 2", job_ok, " (2)"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const AppearedCase& c = cases[i];
        // One gate for each row. A gate left from the row before would let the up-scaler go on
        // before the file has been saved.
        const std::string gate = root + "/saved" + std::to_string(i);
        // A cancelled run must still be going when the flag is set, so it sleeps far longer than
        // the cancel needs.
        const std::string end = c.end == "cancel" ? "sleep 60000" : c.end;
        ConversionPlan plan = plan_for("a" + std::to_string(i) + ".jpg", "temp\nwait-for " + gate + "\n" + end);
        std::atomic<bool> cancel{false};
        std::thread person([&] {
            // Up to 12000 times 5 ms, about a minute. The temporary file shows that the child is
            // running, so run_job has already noted the output name as empty and the saved file
            // counts as one that appeared during the run.
            for (int t = 0; t < 12000 && !some_temp_file_for(plan.output_path); ++t)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The order matters: the person's file first, then the gate that lets the up-scaler
            // end, then the cancel. Any other order could end the run before the file is there,
            // and the row would test nothing.
            write_file(plan.output_path, "a person's file");
            write_file(gate, "");
            if (c.end == "cancel") cancel = true;
        });
        JobResult result = run_job(plan, start, &cancel, nullptr);
        person.join();
        EXPECT_EQ(result.failure, c.failure) << c.fault << ": " << result.reason;
        EXPECT_EQ(read_file(plan.output_path), "a person's file") << c.fault;
        // Asks for a temporary file of any process id, and in the successful row too: the
        // up-scaler has to leave none behind itself.
        EXPECT_FALSE(some_temp_file_for(plan.output_path)) << c.fault;
        const std::string result_at = c.result_at.empty() ? "" : with_copy_number(plan.output_path, 2);
        // run_job fills output_path only for a run that went well, so the failed rows expect "".
        EXPECT_EQ(result.output_path, result_at) << c.fault;
        if (!result_at.empty()) {
            EXPECT_EQ(read_file(result_at), "png") << c.fault;
            EXPECT_EQ(result.note, "a file appeared at " + plan.output_path +
                                       " while it was converted and is kept; "
                                       "the result is " +
                                       result_at)
                << c.fault;
        }
    }
}

struct EndCase {
    const char* fault;
    std::string input_name;
    std::string script;
    std::string reason;  // with "OUTPUT" standing for the planned output path
};

// Real runs, told through the whole path from exit status and stderr to the reason. Words after a
// crash are added only when they begin with the up-scaler's prefix, which the chatter does not.
// The file name with a newline puts that newline into the arguments, and message_lines allows one
// more line for each, so last_message keeps the message whole across the break.
TEST_F(JobRunFiles, HowARunEndedIsSaidTruly) {
    const std::vector<EndCase> cases = {
        {"a crash after 4 KB of chatter was reported as the chatter's last line", "a.jpg", "crash 4096",
         "the up-scaler crashed (segmentation fault, SIGSEGV)"},
        {"a crash lost the up-scaler's own words that may say why", "b.jpg",
         "stderr mirelo-converter: out of memory\nraise 6",
         "the up-scaler crashed (aborted, SIGABRT); it said: mirelo-converter: out of memory"},
        {"a kill -9 from outside read as a bare signal name", "c.jpg", "raise 9",
         "the up-scaler was stopped (killed, SIGKILL)"},
        {"a SIGTERM from outside read as a bare signal name", "d.jpg", "raise 15",
         "the up-scaler was stopped (terminated, SIGTERM)"},
        {"a name holding a newline cut the up-scaler's message at the newline", "line\nbreak.jpg",
         "fail-on-output No space left on device", "mirelo-converter: OUTPUT: No space left on device"},
        {"two lines of words without the up-scaler's prefix: the last one, as before", "e.jpg",
         "stderr reading\nstderr cannot read: not a JPEG\nexit 1", "cannot read: not a JPEG"},
    };
    for (const EndCase& c : cases) {
        ConversionPlan plan = plan_for(c.input_name, c.script);
        JobResult result = run_job(plan, start, nullptr, nullptr);
        std::string reason = c.reason;
        size_t at = reason.find("OUTPUT");
        if (at != std::string::npos) {
            std::string shown = plan.output_path;
            // one_line_text shows a newline as the symbol U+240A, so the expected path is changed
            // the same way. The symbol holds no newline itself, so the loop ends.
            for (size_t n; (n = shown.find('\n')) != std::string::npos;) shown.replace(n, 1, "\u240a");
            reason.replace(at, 6, shown);
        }
        EXPECT_EQ(result.reason, reason) << c.fault;
        EXPECT_EQ(result.reason.find('\n'), std::string::npos) << "the reason is one line for the panel: " << c.fault;
    }
}

// One output place, and the reason it must be refused for, word for word.
struct PlaceCase {
    const char* fault;
    std::string input_name;
    int32_t output;                  // 1: the "output" folder of the start directory
    std::string output_folder_link;  // made a link to this (under root) first, when not empty
    std::string reason;              // "" when the up-scaler must run
    bool output_folder_is_a_file = false;
};

TEST_F(JobRunFiles, ABadOutputPlaceIsFoundBeforeTheUpscalerStarts) {
    // A regular file in the middle of a path: the link to "file/sub" leads through it, so no
    // folder can be made or written there.
    write_file(root + "/file", "x");
    // 246 bytes of name, as in the report: the output's "(scale)(x2.0).png" takes it past 255.
    const std::string long_name = std::string(242, 'a') + ".jpg";
    const std::string fits_name = std::string(238, 'b') + ".jpg";  // 238 + 17 = 255 bytes of output name
    // The row that just fits covers the temporary name as well: output_place_problem measures it
    // with the widest process id, and it too must stay within the limit.
    const std::vector<PlaceCase> cases = {
        {"a folder that cannot take files was found only after all the work", "a.jpg", 1, "file/sub",
         "cannot write in " + start + "/output: Not a directory"},
        {"an \"output\" that is a regular file was called \"Permission denied\"", "d.jpg", 1, "",
         "cannot write in " + start + "/output: Not a directory", true},
        {"a 246-byte input name was found too long only after all the work", long_name, 0, "",
         "output name too long: 259 bytes, the file system takes 255"},
        {"a name that just fits must not be refused", fits_name, 0, "", ""},
        {"an output folder the program makes itself is fine", "c.jpg", 1, "", ""},
    };
    for (const PlaceCase& c : cases) {
        // Clears what the row before left. remove_all takes away a link itself and not what it
        // points to, and a "runs" entry left standing would make a refused run look started.
        fs::remove_all(start + "/output");
        fs::remove(start + "/runs");
        if (!c.output_folder_link.empty()) fs::create_symlink(root + "/" + c.output_folder_link, start + "/output");
        if (c.output_folder_is_a_file) write_file(start + "/output", "not a folder");
        // Set before plan_for, which hands the settings to plan_conversion.
        settings.output = c.output;
        ConversionPlan plan = plan_for(c.input_name, "");
        JobResult result = run_job(plan, start, nullptr, nullptr);
        // Asked only after run_job, which makes the folder when the plan wants it. Before the run,
        // the row with the folder the program makes itself would be told that it is missing.
        EXPECT_EQ(output_place_problem(plan), c.reason) << c.fault;
        EXPECT_EQ(result.failure, c.reason.empty() ? job_ok : job_bad_output) << c.fault;
        EXPECT_EQ(result.reason, c.reason) << c.fault;
        EXPECT_EQ(upscaler_ran(), c.reason.empty()) << "the up-scaler must not start for a bad place: " << c.fault;
    }
}

}  // namespace
