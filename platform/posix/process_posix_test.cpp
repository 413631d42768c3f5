// Child processes: start failures, exit status and signals, exact arguments, working directory, stdin, EINTR;
// watched children: progress read as it comes, the stderr tail, ending a child that resists, no zombies, no leaks.
#include "platform/process.h"
#include "test_support/file_bytes.h"
#include "test_support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using RunProcess = TempFolderTest;

// What a case expects of ProcessResult. start_error is an errno value, 0 when the program started;
// exit_code is -1 when there was no exit status, and signal is 0 when no signal ended the child.
struct OutcomeCase {
    const char* fault;
    std::string exe;
    std::vector<std::string> args;
    std::string working_dir;
    int started, start_error, exit_code, signal;
};

TEST_F(RunProcess, Outcomes) {
    std::string plain = dir + "/plain";
    std::ofstream(plain) << "#!/bin/sh\n";  // no execute bit
    const std::vector<OutcomeCase> cases = {
        {"success must read as exit status 0", "/bin/sh", {"-c", "exit 0"}, "", 1, 0, 0, 0},
        {"a failure status must be passed through", "/bin/sh", {"-c", "exit 7"}, "", 1, 0, 7, 0},
        {"death by a signal is not an exit status", "/bin/sh", {"-c", "kill -TERM $$"}, "", 1, 0, -1, SIGTERM},
        {"a missing program is a start failure, not a crash", dir + "/none", {}, "", 0, ENOENT, -1, 0},
        {"a file without execute permission is not started", plain, {}, "", 0, EACCES, -1, 0},
        {"a missing working directory is a start failure", "/bin/true", {}, dir + "/none", 0, ENOENT, -1, 0},
        {"PATH is not searched for a bare name", "sh", {"-c", "exit 0"}, "", 0, ENOENT, -1, 0},
        {"an argument holding NUL is refused, not cut short",
         "/bin/true",
         {std::string("a\0b", 3)},
         "",
         0,
         EINVAL,
         -1,
         0},
        {"an empty program name is refused", "", {}, "", 0, EINVAL, -1, 0},
    };
    // Each case runs twice, because run_process and child_start share spawn_child but learn of the
    // end in different ways: the first blocks in waitpid, the second polls and reaps with WNOHANG.
    for (const OutcomeCase& c : cases) {
        ProcessResult r = run_process(c.exe, c.args, c.working_dir);
        EXPECT_EQ(r.started, c.started) << c.fault;
        EXPECT_EQ(r.start_error, c.start_error) << c.fault;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.fault;
        EXPECT_EQ(r.signal, c.signal) << c.fault;

        // A watched child ends the same way.
        int start_error = -1;
        // start_error begins at -1, so the check below also proves that child_start writes 0 when
        // the start succeeds.
        ChildProcess* child = child_start(c.exe, c.args, c.working_dir, &start_error);
        EXPECT_EQ(child != nullptr, c.started == 1) << c.fault;
        EXPECT_EQ(start_error, c.start_error) << c.fault;
        // child_poll gives 1 while the child runs and 0 once it is reaped. It also gives 0 for a
        // null child, so a failed start leaves this loop at once.
        while (child_poll(child, 1000, nullptr) == 1) {
        }
        ProcessResult w = child_result(child);
        child_release(child);
        // After a failed start there is no child, and child_result returns a default ProcessResult
        // that says nothing about the case.
        if (c.started == 1) {
            EXPECT_EQ(w.exit_code, c.exit_code) << "watched: " << c.fault;
            EXPECT_EQ(w.signal, c.signal) << "watched: " << c.fault;
        }
    }
}

TEST_F(RunProcess, ArgumentsWorkingDirectoryAndEnvironmentArriveExactly) {
    std::string out = dir + "/out";
    std::string wd = dir + "/テスト dir";
    fs::create_directory(wd);
    // Set in our own environment, because spawn_child hands environ on to the child.
    setenv("MIRELO_PROCESS_TEST", "inherited", 1);
    // After -c and the script, sh takes the next argument, out, as $0 and the rest as "$@". printf
    // repeats its format for each word, so the file gets the physical working directory and a
    // newline, then the variable and every argument, each closed by a NUL. A NUL cannot occur
    // inside an argument, so the word boundaries stay visible even around the newline and the
    // empty word. Had a shell expanded the $(touch pwned) word, it would have left a file in wd.
    std::vector<std::string> args = {
        "-c",          "{ pwd -P; printf '%s\\0' \"$MIRELO_PROCESS_TEST\" \"$@\"; } > \"$0\"",
        out,           "$(touch pwned)",
        "a b",         "x\"y",
        "line\nbreak", "",
        "\xff\xfe",
    };
    std::string cwd_before = fs::current_path().string();
    ProcessResult r = run_process("/bin/sh", args, wd);
    // Comes before the ASSERT, which leaves the test when it fails and would keep the variable set
    // for later tests.
    unsetenv("MIRELO_PROCESS_TEST");
    ASSERT_EQ(r.exit_code, 0);
    std::string expected = wd + "\n" + std::string("inherited") + '\0';
    // Starts at 3 to skip -c, the script and out, which are not in "$@". The '\0' is added as a
    // char; a "\0" literal would add nothing.
    for (size_t i = 3; i < args.size(); ++i) expected += args[i] + '\0';
    EXPECT_EQ(read_file(out), expected) << "each argument, even empty or hostile, arrives as one exact word";
    EXPECT_FALSE(fs::exists(wd + "/pwned"));
    EXPECT_EQ(fs::current_path().string(), cwd_before) << "the parent's working directory must not move";
}

TEST_F(RunProcess, StandardInputIsNull) {
    // Put waiting bytes on our own stdin: a child that inherited it would read them (or block on a terminal).
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    ASSERT_EQ(write(pipe_fds[1], "secret", 6), 6);
    // With the write end closed, a child that did inherit this pipe would copy the six bytes, meet
    // the end of the file and finish, so the test would fail on the content instead of hanging.
    close(pipe_fds[1]);
    int saved_stdin = dup(STDIN_FILENO);
    dup2(pipe_fds[0], STDIN_FILENO);
    close(pipe_fds[0]);
    std::string out = dir + "/stdin";
    ProcessResult r = run_process("/bin/sh", {"-c", "cat > \"$0\"", out}, "");
    // Our own stdin is put back before any check, so that later tests find it as it was.
    dup2(saved_stdin, STDIN_FILENO);
    close(saved_stdin);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(out), "");
}

// Has to be a real handler, though empty: an ignored SIGALRM would not interrupt waitpid, and the
// default action would end the test program.
void on_alarm(int) {}

TEST_F(RunProcess, SignalWhileWaitingDoesNotEndTheWait) {
    struct sigaction action = {}, saved = {};
    action.sa_handler = on_alarm;  // no SA_RESTART: waitpid returns EINTR
    sigaction(SIGALRM, &action, &saved);
    struct itimerval timer = {};
    // Fires once, after 50 ms, well inside the child's sleep of 300 ms. it_interval stays zero, so
    // the timer does not repeat.
    timer.it_value.tv_usec = 50000;
    setitimer(ITIMER_REAL, &timer, nullptr);
    ProcessResult r = run_process("/bin/sh", {"-c", "sleep 0.3; exit 5"}, "");
    // By now the child has slept its 300 ms and the timer has fired. With the old action back any
    // earlier, the alarm could meet its default, which ends the program.
    sigaction(SIGALRM, &saved, nullptr);
    EXPECT_EQ(r.started, 1);
    EXPECT_EQ(r.exit_code, 5) << "an interrupted wait must be retried, not reported as a lost child";
}

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// No child of ours is left, running or as a zombie.
bool no_children_left() {
    int status = 0;
    // ECHILD comes only when there is no child at all. A running child gives 0 and a zombie gives
    // its pid; that call also reaps the zombie, so asking a second time could hide it.
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

TEST(WatchedChild, ProgressLinesArriveWhileTheChildRuns) {
    // "progress 2 3" comes in two writes 300 ms apart; the end comes a second after the first line.
    int err = 0;
    ChildProcess* child =
        child_start("/bin/sh",
                    {"-c",
                     "echo progress 1 3; echo other words; echo progress x 3; printf 'progress 2'; sleep 0.3; "
                     "echo ' 3'; sleep 1; echo progress 3 3"},
                    "", &err);
    ASSERT_NE(child, nullptr);
    std::vector<ChildProgress> got;
    auto t0 = std::chrono::steady_clock::now();
    // A poll can return 1 without a progress line, after other output or at its timeout, hence the
    // loop. Lines that are complete go to got; the unfinished "progress 2" has to wait for the
    // rest of its line.
    while (got.empty() && child_poll(child, 1000, &got) == 1) {
    }
    ASSERT_EQ(got.size(), 1u) << "the first line must come alone, the split one only once complete";
    EXPECT_EQ(got[0].done, 1);
    EXPECT_EQ(got[0].total, 3);
    // The bound lies under the 300 ms pause, so this line cannot have waited for the next write.
    EXPECT_LT(ms_since(t0), 250) << "a line is handed back when it comes, not when the child ends";
    while (got.size() < 2 && child_poll(child, 1000, &got) == 1) {
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].done, 2) << "a line written in two pieces is read as one";
    EXPECT_EQ(child_poll(child, 0, &got), 1) << "still running: the last line comes a second later";
    // Before child_poll returns 0 it reads what is left in the pipes, so the last line is not lost
    // even if it arrives together with the child's end.
    while (child_poll(child, 1000, &got) == 1) {
    }
    ASSERT_EQ(got.size(), 3u) << "other lines are not progress";
    EXPECT_EQ(got[2].done, 3);
    EXPECT_EQ(child_result(child).exit_code, 0);
    child_release(child);
    EXPECT_TRUE(no_children_left());
}

TEST(WatchedChild, StderrTailKeepsTheLast4KiB) {
    int err = 0;
    ChildProcess* child = child_start(
        "/bin/sh",
        {"-c", "head -c 100000 /dev/zero | tr '\\0' a >&2; printf '\\nfirst\\nlast words\\n\\n' >&2; exit 4"}, "",
        &err);
    ASSERT_NE(child, nullptr);
    // The polling also keeps the child going: its 100019 bytes are more than a pipe holds by
    // default on Linux, and with nobody reading it would block in its write. stderr is drained
    // although progress is null.
    while (child_poll(child, 1000, nullptr) == 1) {
    }
    std::string tail = child_stderr_tail(child);
    EXPECT_EQ(tail.size(), 4096u) << "100 KB of stderr must not all be kept, nor less than 4 KiB";
    // The closing text is 19 bytes long, so the other 4077 bytes of the tail are the end of the
    // run of a's.
    EXPECT_EQ(tail.substr(tail.size() - 19), "\nfirst\nlast words\n\n");
    EXPECT_EQ(last_text_line(tail), "last words");
    EXPECT_EQ(child_result(child).exit_code, 4);
    child_release(child);
}

// min_ms and max_ms bound the time child_terminate itself takes, not the life of the child.
struct EndCase {
    const char* fault;
    std::string script;
    int grace_ms;
    int signal;  // what ended it
    double min_ms, max_ms;
};

TEST(WatchedChild, TerminateEndsAndReapsEvenAChildThatIgnoresSigterm) {
    // The first case has to finish in under 1000 ms of a 2000 ms grace, which shows that the wait
    // ends with the child. In the second, the ignored SIGTERM is inherited by each sleep as well,
    // so nothing in the group ends before SIGKILL; 290 leaves a little room below the 300 ms
    // grace.
    const std::vector<EndCase> cases = {
        {"an obedient child ends at SIGTERM, without waiting out the grace", "echo progress 0 1; sleep 30", 2000,
         SIGTERM, 0, 1000},
        {"a child that ignores SIGTERM is killed once the grace is over",
         "trap '' TERM; echo progress 0 1; while :; do sleep 1; done", 300, SIGKILL, 290, 1500},
    };
    for (const EndCase& c : cases) {
        int err = 0;
        ChildProcess* child = child_start("/bin/sh", {"-c", c.script}, "", &err);
        ASSERT_NE(child, nullptr) << c.fault;
        std::vector<ChildProgress> got;
        // The progress line is the sign that the script is past its trap. A SIGTERM sent sooner
        // could arrive before the trap is set and end the child, and the second case would then
        // see SIGTERM instead of SIGKILL.
        while (got.empty() && child_poll(child, 1000, &got) == 1) {
        }
        auto t0 = std::chrono::steady_clock::now();
        child_terminate(child, c.grace_ms);
        double ms = ms_since(t0);
        EXPECT_GE(ms, c.min_ms) << c.fault;
        EXPECT_LT(ms, c.max_ms) << c.fault;
        EXPECT_EQ(child_result(child).signal, c.signal) << c.fault;
        EXPECT_EQ(child_poll(child, 0, nullptr), 0) << c.fault;
        // Asked before child_release, so that the reaping is child_terminate's own work.
        EXPECT_TRUE(no_children_left()) << "reaped, no zombie: " << c.fault;
        child_release(child);
    }
}

TEST(WatchedChild, ReleasingARunningChildLeavesNoZombie) {
    int err = 0;
    ChildProcess* child = child_start("/bin/sleep", {"30"}, "", &err);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child_poll(child, 0, nullptr), 1);
    // There is no child_terminate first: the release alone has to end and reap a child that would
    // sleep for 30 seconds.
    child_release(child);
    EXPECT_TRUE(no_children_left());
}

// The descriptors a child of ours has open, as it lists them.
std::string fds_of_a_child() {
    int err = 0;
    // $$ is the pid of the process that child_start spawned, so the list shows what that process
    // was given. It goes to stderr because the tail kept from there can be read back as text.
    ChildProcess* lister = child_start("/bin/sh", {"-c", "ls /proc/$$/fd >&2"}, "", &err);
    while (child_poll(lister, 1000, nullptr) == 1) {
    }
    std::string fds = child_stderr_tail(lister);
    child_release(lister);
    return fds;
}

TEST(WatchedChild, AChildNeverInheritsAnotherChildsPipes) {
    // The list of a child started with no other one running is the measure. While other runs, our
    // ends of its pipes are open here, and without close-on-exec their numbers would show up in
    // the second list.
    std::string alone = fds_of_a_child();
    int err = 0;
    ChildProcess* other = child_start("/bin/sleep", {"30"}, "", &err);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(fds_of_a_child(), alone) << "a pipe of a running child leaked into the next one";
    child_release(other);
}

// done and total are compared only where ok is true; the zeros of the refused lines are never
// looked at.
struct ProgressCase {
    const char* fault;
    std::string line;
    bool ok;
    int64_t done, total;
};

TEST(WatchedChild, ProgressLineFormat) {
    // The upper limit is tested by digits, not by value: 10^18 would itself still fit in an
    // int64_t, which ends near 9.2 * 10^18, but larger numbers of 19 digits would not, while every
    // number of 18 digits does.
    const std::vector<ProgressCase> cases = {
        {"the plain form", "progress 3 12", true, 3, 12},
        {"done may equal total", "progress 12 12", true, 12, 12},
        {"a CRLF line end is allowed", "progress 0 5\r", true, 0, 5},
        {"runs of blanks between the words are allowed", "progress  4   9", true, 4, 9},
        {"total 0 would divide by zero", "progress 0 0", false, 0, 0},
        {"done past total is nonsense", "progress 5 4", false, 0, 0},
        {"a sign is not a decimal integer", "progress -1 4", false, 0, 0},
        {"one number is not enough", "progress 3", false, 0, 0},
        {"trailing words make it another line", "progress 1 2 3", false, 0, 0},
        {"letters after a number", "progress 1 3x", false, 0, 0},
        {"the word is lower case", "Progress 1 3", false, 0, 0},
        {"no blank after the word", "progress1 3", false, 0, 0},
        {"19 digits would overflow", "progress 1 1000000000000000000", false, 0, 0},
        {"18 digits fit", "progress 1 999999999999999999", true, 1, 999999999999999999},
        {"empty line", "", false, 0, 0},
    };
    for (const ProgressCase& c : cases) {
        ChildProgress p;
        EXPECT_EQ(parse_progress_line(c.line, &p), c.ok) << c.fault;
        if (c.ok) {
            EXPECT_EQ(p.done, c.done) << c.fault;
            EXPECT_EQ(p.total, c.total) << c.fault;
        }
    }
}

// how is the whole text child_end is to write: the description in lower case and then the signal's
// name, or the exit status.
struct EndNameCase {
    const char* fault;
    std::string script;
    ChildEnd end;
    std::string how;
};

TEST(WatchedChild, HowItEndedIsNamed) {
    const std::vector<EndNameCase> cases = {
        {"a segmentation fault must read as a crash, named", "kill -SEGV $$", child_end_crash,
         "segmentation fault, SIGSEGV"},
        {"abort() is a crash too", "kill -ABRT $$", child_end_crash, "aborted, SIGABRT"},
        {"a divide fault is a crash", "kill -FPE $$", child_end_crash, "floating point exception, SIGFPE"},
        {"kill -9 from outside is a stop, not a crash", "kill -KILL $$", child_end_stopped, "killed, SIGKILL"},
        {"a polite SIGTERM is a stop", "kill -TERM $$", child_end_stopped, "terminated, SIGTERM"},
        {"an exit of its own is its status", "exit 3", child_end_exit, "exit status 3"},
    };
    for (const EndNameCase& c : cases) {
        int error = 0;
        ChildProcess* child = child_start("/bin/sh", {"-c", c.script}, "", &error);
        ASSERT_NE(child, nullptr) << c.fault;
        // The end has to be reaped before it is named. Until then the result holds no signal, and
        // child_end would take a killed child for one that exited.
        while (child_poll(child, 1000, nullptr) == 1) {
        }
        std::string how;
        EXPECT_EQ(child_end(child_result(child), &how), c.end) << c.fault;
        EXPECT_EQ(how, c.how) << c.fault;
        child_release(child);
    }
}

TEST(WatchedChild, ReportHelpers) {
    // Blank lines at the end are passed over, also those of spaces or with a carriage return, and
    // the line found loses the blanks around it. Text without such a line gives an empty string.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"", ""},
        {"\n\n  \n", ""},
        {"one", "one"},
        {"a\nb\n", "b"},
        {"a\nb\r\n\n \n", "b"},
        {"a\n  indented words  \n", "indented words"},
        {"\nonly\n", "only"},
    };
    for (const auto& [text, last] : lines) EXPECT_EQ(last_text_line(text), last) << "text: " << text;
    EXPECT_EQ(signal_name(SIGSEGV), "SIGSEGV");
    EXPECT_EQ(signal_name(SIGKILL), "SIGKILL");
    // No signal has this number, so sigabbrev_np returns null and signal_name falls back to the
    // number.
    EXPECT_EQ(signal_name(999), "signal 999") << "a number without a name still reads as a signal";
}

}  // namespace
