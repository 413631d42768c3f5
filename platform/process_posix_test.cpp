// Child processes: start failures, exit status and signals, exact arguments, working directory, stdin, EINTR.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Runs real programs, mostly /bin/sh scripts, through run_process and checks the result fields and
// what the child saw. run_process captures no output, so where the child's view matters the script
// writes it to a file in the fixture's folder and read_file brings it back byte for byte. Tests
// that change something of the whole process, such as standard input, an environment variable or
// the action of SIGALRM, undo it once the child has ended.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RunProcess : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char templ[] = "/tmp/process_test.XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        // pwd -P prints a path with its symbolic links resolved, so the expected text must start
        // from a resolved folder too.
        dir = fs::canonical(templ).string();
    }
    void TearDown() override { fs::remove_all(dir); }
};

struct OutcomeCase {
    const char* fault;
    std::string exe;
    std::vector<std::string> args;
    std::string working_dir;
    // The ProcessResult fields in order; exit_code stays -1 unless the program exited by itself,
    // and signal stays 0 unless one ended it.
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
        {"an argument holding NUL is refused, not cut short", "/bin/true", {std::string("a\0b", 3)}, "", 0, EINVAL,
         -1, 0},
        {"an empty program name is refused", "", {}, "", 0, EINVAL, -1, 0},
    };
    for (const OutcomeCase& c : cases) {
        ProcessResult r = run_process(c.exe, c.args, c.working_dir);
        EXPECT_EQ(r.started, c.started) << c.fault;
        EXPECT_EQ(r.start_error, c.start_error) << c.fault;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.fault;
        EXPECT_EQ(r.signal, c.signal) << c.fault;
    }
}

TEST_F(RunProcess, ArgumentsWorkingDirectoryAndEnvironmentArriveExactly) {
    std::string out = dir + "/out";
    std::string wd = dir + "/テスト dir";
    fs::create_directory(wd);
    setenv("MIRELO_PROCESS_TEST", "inherited", 1);
    // sh -c takes the word after the script as $0, so out names the file to write and the words
    // from index 3 on become "$@". printf ends each with a NUL, which no argument can contain, so
    // empty words and words with line breaks stay distinct.
    std::vector<std::string> args = {
        "-c", "{ pwd -P; printf '%s\\0' \"$MIRELO_PROCESS_TEST\" \"$@\"; } > \"$0\"", out,
        "$(touch pwned)", "a b", "x\"y", "line\nbreak", "", "\xff\xfe",
    };
    std::string cwd_before = fs::current_path().string();
    ProcessResult r = run_process("/bin/sh", args, wd);
    unsetenv("MIRELO_PROCESS_TEST");
    ASSERT_EQ(r.exit_code, 0);
    std::string expected = wd + "\n" + std::string("inherited") + '\0';
    for (size_t i = 3; i < args.size(); ++i) expected += args[i] + '\0';
    EXPECT_EQ(read_file(out), expected) << "each argument, even empty or hostile, arrives as one exact word";
    // This file would appear in the child's directory if a shell had expanded "$(touch pwned)"
    // instead of passing it as text.
    EXPECT_FALSE(fs::exists(wd + "/pwned"));
    EXPECT_EQ(fs::current_path().string(), cwd_before) << "the parent's working directory must not move";
}

TEST_F(RunProcess, StandardInputIsNull) {
    // Put waiting bytes on our own stdin: a child that inherited it would read them (or block on a terminal).
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    ASSERT_EQ(write(pipe_fds[1], "secret", 6), 6);
    // With the write end closed, a child that did inherit the pipe would read six bytes and then
    // the end, so the test would fail rather than hang.
    close(pipe_fds[1]);
    int saved_stdin = dup(STDIN_FILENO);
    dup2(pipe_fds[0], STDIN_FILENO);
    close(pipe_fds[0]);
    std::string out = dir + "/stdin";
    ProcessResult r = run_process("/bin/sh", {"-c", "cat > \"$0\"", out}, "");
    // Put our own standard input back before the checks, whatever they find.
    dup2(saved_stdin, STDIN_FILENO);
    close(saved_stdin);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(out), "");
}

// Empty on purpose: the default action of SIGALRM would end the test program, and an ignored
// signal would not interrupt waitpid.
void on_alarm(int) {}

TEST_F(RunProcess, SignalWhileWaitingDoesNotEndTheWait) {
    struct sigaction action = {}, saved = {};
    action.sa_handler = on_alarm;  // no SA_RESTART: waitpid returns EINTR
    sigaction(SIGALRM, &action, &saved);
    struct itimerval timer = {};
    // Fires once after 50 ms, while the child sleeps for 300 ms, so the signal arrives during the
    // wait.
    timer.it_value.tv_usec = 50000;
    setitimer(ITIMER_REAL, &timer, nullptr);
    ProcessResult r = run_process("/bin/sh", {"-c", "sleep 0.3; exit 5"}, "");
    sigaction(SIGALRM, &saved, nullptr);
    EXPECT_EQ(r.started, 1);
    EXPECT_EQ(r.exit_code, 5) << "an interrupted wait must be retried, not reported as a lost child";
}

}  // namespace
