// Child processes on Windows: every argument comes back exactly through CreateProcessW and the C runtime's parser,
// progress is read as it comes, cancel and a vanished parent end the child, and the child's start is as asked.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "common/files.h"
#include "platform/process.h"
#include "platform/win32/process_start_win32.h"
#include "common/wide_text_win32.h"

namespace fs = std::filesystem;

namespace {

// The helper is looked for in the current directory, so the tests must be run from the folder that
// holds test_child.exe. The path is handed on as UTF-8, the form child_start expects.
std::string child_exe() { return (fs::current_path() / "test_child.exe").u8string(); }

// The child's answers come as hex, two digits a byte and one value a line, so a newline or a quote
// inside an argument cannot be taken for the end of a value. "6869", newline, newline gives "hi"
// and then an empty string. Carriage returns are skipped, and a value with no newline after it is
// dropped.
std::vector<std::string> decode_lines(const std::string& text) {
    std::vector<std::string> values;
    std::string value;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '\n') {
            values.push_back(value);
            value.clear();
        } else if (ch != '\r' && i + 1 < text.size()) {
            // Takes the digits at i and i + 1 as one byte; the extra step below passes the second
            // digit. stoi throws if it can read no number there.
            value += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
            ++i;
        }
    }
    return values;
}

// What is left of a finished child. After a failed start the fields keep their defaults, so said
// is empty.
struct ChildRun {
    ProcessResult result;
    std::vector<std::string> said;
    std::vector<ChildProgress> progress;
};

// Runs the helper to its end. A failed start is reported with EXPECT, because ASSERT returns
// without a value and cannot be used in a function that returns one; callers notice it by the
// empty said.
ChildRun run_child(const std::vector<std::string>& args, const std::string& dir = "") {
    ChildRun run;
    int error = 0;
    ChildProcess* c = child_start(child_exe(), args, dir, &error);
    EXPECT_NE(c, nullptr) << "start error " << error;
    if (c == nullptr) return run;
    // A poll returns 1 as soon as something has arrived or its second is over, and 0 only after
    // the end, with both pipes drained. The output is therefore complete when the loop stops.
    while (child_poll(c, 1000, &run.progress) == 1) {
    }
    // The result is a copy and the tail is decoded into strings of our own, so run needs nothing
    // from c after the release.
    run.result = child_result(c);
    run.said = decode_lines(child_stderr_tail(c));
    child_release(c);
    return run;
}

// Sends all the arguments in one command line, so that a quoting mistake in one also shows as a
// shift in those after it. For example, the argument a, two backslashes, a quote, b must be
// written with five backslashes before the quote: the two doubled, and one to escape the quote.
TEST(WindowsProcess, EveryArgumentComesBackExactly) {
    // Each one breaks a naive quoting: the CRT's rules for quotes and backslashes, cmd.exe's metacharacters
    // (harmless without an interpreter, and they must stay so), blanks, the empty argument, names beyond ANSI.
    const std::vector<std::string> hostile = {
        "plain",
        "two words",
        "",
        "\"",
        "say \"hi\"",
        "\\\"",
        "back\\slash",
        "ends with backslash\\",
        "ends with two\\\\",
        "C:\\Program Files\\",
        "\\\\server\\share\\",
        "a\\\\\"b",
        "%PATH%",
        "^&|<>",
        "% ^ & ! ( ) ; , =",
        "!VAR!",
        "-dash",
        "--scale_ratio",
        "tab\there",
        "new\nline",
        "猫 写真 🐱",
        "C:\\写真\\猫 (1).jpg",
        " leading and trailing ",
        "\"\"",
        "\"unclosed",
    };
    std::vector<std::string> args = {"echo"};
    args.insert(args.end(), hostile.begin(), hostile.end());
    ChildRun run = run_child(args);
    EXPECT_EQ(run.result.exit_code, 0);
    // Has to stop the test here: the loop below indexes said by the positions in hostile.
    ASSERT_EQ(run.said.size(), hostile.size()) << "arguments split or joined on the way";
    for (size_t i = 0; i < hostile.size(); ++i) EXPECT_EQ(run.said[i], hostile[i]) << "argument " << i;
}

// The four take different ways through append_argument: those without a blank go unquoted with
// their backslash as it is, "x y\" is quoted and its last backslash doubled, and the empty one
// becomes a bare pair of quotes.
TEST(WindowsProcess, EachHostileArgumentAloneAndAtTheEnd) {
    // At the end of the command line a trailing backslash meets the closing quote with nothing after it.
    for (const std::string& arg : {std::string("x\\"), std::string("x y\\"), std::string("\\"), std::string("")}) {
        ChildRun run = run_child({"echo", arg});
        // An empty argument must still give one value, since its empty line decodes to an empty
        // string; an argument lost on the way would give none.
        ASSERT_EQ(run.said.size(), 1u) << "[" << arg << "]";
        EXPECT_EQ(run.said[0], arg);
    }
}

TEST(WindowsProcess, ProgressArrivesWhileTheChildRuns) {
    int error = 0;
    ChildProcess* c = child_start(child_exe(), {"progress", "3", "400"}, "", &error);
    ASSERT_NE(c, nullptr);
    std::vector<ChildProgress> progress;
    // Stays -1 until the first progress line, then keeps what that poll returned: 1 if the child
    // was still running, 0 if the line came only with its end.
    int running_when_first = -1;
    for (;;) {
        int running = child_poll(c, 5000, &progress);
        // Looked at before the loop may break, because the poll that returns 0 also drains the
        // pipes and may bring the first line itself.
        if (running_when_first < 0 && !progress.empty()) running_when_first = running;
        if (running == 0) break;
    }
    EXPECT_EQ(running_when_first, 1) << "the first progress line waited for the end of the run";
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[2].done, 3);
    EXPECT_EQ(progress[2].total, 3);
    child_release(c);
}

TEST(WindowsProcess, TerminateEndsTheChildAtOnce) {
    std::string partial = (fs::temp_directory_path() / fs::u8path("部分 partial.png")).u8string();
    int error = 0;
    ChildProcess* c = child_start(child_exe(), {"partial", partial}, "", &error);
    ASSERT_NE(c, nullptr);
    std::vector<ChildProgress> progress;
    // Waits for a first line, so that the child is at work and not still starting when it is
    // ended. A child that ends early also stops the loop, and the size check below then reports
    // it.
    while (progress.empty() && child_poll(c, 5000, &progress) == 1) {
    }
    ASSERT_EQ(progress.size(), 1u);
    ULONGLONG before = GetTickCount64();
    child_terminate(c, 2000);
    // The bound lies below the 2000 ms of grace passed in, so a terminate that sat the grace out
    // would fail here.
    EXPECT_LT(GetTickCount64() - before, 1500u) << "terminate waited for a grace a Windows child never uses";
    // child_terminate has already waited for the end and marked the child reaped, so this poll
    // returns at once.
    EXPECT_EQ(child_poll(c, 0, nullptr), 0);
    EXPECT_EQ(child_result(c).started, 1);
    child_release(c);
    // Removing the partial file is the job's business; here it must at least no longer be held open.
    EXPECT_TRUE(DeleteFileW(utf8_to_wide(partial).c_str())) << "the ended child still holds its output";
}

// The helper writes the number of another process to pid_file and exits; that process must then
// end without being told to. This rests on the job object's kill-on-close limit: Windows ends the
// processes in a job when its last handle is closed.
TEST(WindowsProcess, ChildOfAVanishedParentEnds) {
    std::string pid_file = (fs::temp_directory_path() / fs::u8path("孤児 pid.txt")).u8string();
    // A file left by an earlier run would otherwise hand us an old process number if this child
    // wrote none.
    DeleteFileW(utf8_to_wide(pid_file).c_str());
    ChildRun run = run_child({"orphan", pid_file});
    EXPECT_EQ(run.result.exit_code, 0);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(read_whole_file(pid_file, bytes), 0);
    DWORD pid = static_cast<DWORD>(std::stoul(std::string(bytes.begin(), bytes.end())));
    HANDLE sleeper = OpenProcess(SYNCHRONIZE, FALSE, pid);
    // No handle means the process can no longer be opened, which counts as ended. Otherwise the
    // wait below allows for an end that is still under way.
    if (sleeper != nullptr) {
        EXPECT_EQ(WaitForSingleObject(sleeper, 10000), WAIT_OBJECT_0) << "the up-scaler outlived its front end";
        CloseHandle(sleeper);
    }
    DeleteFileW(utf8_to_wide(pid_file).c_str());
}

TEST(WindowsProcess, OnlyItsOwnHandlesReachTheChild) {
    // An inheritable handle of ours (as another part of the program might hold): the child must not get it, or a
    // pipe of ours would stay open for as long as the up-scaler runs.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &sa, 0));
    int error = 0;
    // Started while write_end is open and inheritable, and with a command that keeps the child
    // running: once a child has ended, its handles are closed and a leaked one would not show.
    ChildProcess* c = child_start(child_exe(), {"sleep"}, "", &error);
    ASSERT_NE(c, nullptr);
    CloseHandle(write_end);
    DWORD available = 0;
    // With our own write end closed, only the child could still hold one. Peeking fails on a pipe
    // without writers and never blocks, whereas a read would hang for as long as a leaked handle
    // was open.
    BOOL peeked = PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr);
    EXPECT_FALSE(peeked) << "the child holds our pipe's write end";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    child_release(c);
    CloseHandle(read_end);
}

TEST(WindowsProcess, WorkingDirectoryStdinAndExitStatus) {
    fs::path dir = fs::temp_directory_path() / fs::u8path("作業 & dir");
    fs::create_directories(dir);
    ChildRun run = run_child({"cwd"}, dir.u8string());
    ASSERT_EQ(run.said.size(), 1u);
    EXPECT_EQ(fs::u8path(run.said[0]), dir) << "the child did not start in the folder asked for";
    // Possible only because run_child has waited for the end: Windows does not remove a folder
    // that is a running process's current directory.
    fs::remove_all(dir);

    run = run_child({"stdin"});
    ASSERT_EQ(run.said.size(), 1u);
    EXPECT_EQ(run.said[0], "eof") << "standard input is not the empty NUL device";

    EXPECT_EQ(run_child({"exit", "7"}).result.exit_code, 7);
}

// The cases are refused at different depths: the NUL before any pipe is made, the batch file and
// the long line in create_child before the system is called, the missing program and folder by
// CreateProcessW itself. The batch file need not exist, as only its name is looked at.
TEST(WindowsProcess, StartFailures) {
    struct Case {
        const char* fault;
        std::string exe;
        std::vector<std::string> args;
        std::string dir;
        int error;
    };
    std::string missing = (fs::current_path() / "no such program.exe").u8string();
    const std::vector<Case> cases = {
        {"a missing program not called missing", missing, {}, "", ENOENT},
        {"a missing working directory not reported", child_exe(), {}, "C:\\no\\such\\folder", ENOENT},
        {"a NUL inside an argument cut it short", child_exe(), {std::string("a\0b", 3)}, "", EINVAL},
        {"a batch file run through cmd.exe", "C:\\x\\run.bat", {}, "", EINVAL},
        {"a command line past the system's limit", child_exe(), {std::string(40000, 'x')}, "", E2BIG},
    };
    for (const Case& c : cases) {
        int error = 0;
        ChildProcess* child = child_start(c.exe, c.args, c.dir, &error);
        EXPECT_EQ(child, nullptr) << c.fault;
        EXPECT_EQ(error, c.error) << c.fault;
        child_release(child);
    }
}

// Stands in for CreateProcessW: refuses the first `refusals_left` starts with `refusal`, then starts for real.
int refusals_left = 0, start_calls = 0;
DWORD refusal = 0;
// Must keep CreateProcessW's exact signature and calling convention to fit create_process_call.
// Refused and real starts both count in start_calls.
BOOL WINAPI refusing_create_process(LPCWSTR exe, LPWSTR line, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta,
                                    BOOL inherit, DWORD flags, LPVOID env, LPCWSTR dir, LPSTARTUPINFOW si,
                                    LPPROCESS_INFORMATION pi) {
    ++start_calls;
    if (refusals_left > 0) {
        --refusals_left;
        // create_child reads GetLastError right after the failed call and decides by it whether to
        // try again.
        SetLastError(refusal);
        return FALSE;
    }
    return CreateProcessW(exe, line, pa, ta, inherit, flags, env, dir, si, pi);
}

// create_child makes at most four attempts. Three refusals thus take four calls and 25 + 50 + 100
// ms of waiting before the child runs, and a hundred refusals also end after four calls, with the
// last error reported. Errors that do not map to EAGAIN or ENOMEM end it after one.
TEST(WindowsProcess, StartsRefusedForAMomentAreTriedAgain) {
    struct Case {
        const char* fault;
        DWORD refusal;
        int refusals;
        int calls;  // CreateProcessW calls in all
        int error;  // 0: the child starts and runs
    };
    const std::vector<Case> cases = {
        {"one passing refusal (Wine's new process that died while set up) lost the picture", ERROR_INTERNAL_ERROR, 1, 2,
         0},
        {"the system short of resources three times running", ERROR_NO_SYSTEM_RESOURCES, 3, 4, 0},
        {"tried without end, or reported as a wrong argument", ERROR_INTERNAL_ERROR, 100, 4, EAGAIN},
        {"memory that stays short reported as something else", ERROR_NOT_ENOUGH_MEMORY, 100, 4, ENOMEM},
        {"a lasting refusal tried again", ERROR_ACCESS_DENIED, 100, 1, EACCES},
        {"a missing program tried again", ERROR_FILE_NOT_FOUND, 100, 1, ENOENT},
    };
    for (const Case& c : cases) {
        refusal = c.refusal;
        refusals_left = c.refusals;
        start_calls = 0;
        create_process_call = refusing_create_process;
        int error = 0;
        ChildProcess* child = child_start(child_exe(), {"exit", "3"}, "", &error);
        // The pointer is shared by the whole program, so it is put back before any check; later
        // starts must reach the system again.
        create_process_call = CreateProcessW;
        EXPECT_EQ(start_calls, c.calls) << c.fault;
        EXPECT_EQ(error, c.error) << c.fault;
        EXPECT_EQ(child != nullptr, c.error == 0) << c.fault;
        if (child == nullptr) continue;
        std::vector<ChildProgress> progress;
        while (child_poll(child, 1000, &progress) == 1) {
        }
        // The exit code shows that the arguments still arrive whole after refused attempts.
        EXPECT_EQ(child_result(child).exit_code, 3) << c.fault;
        child_release(child);
    }
}

// A path of n characters under C:\ (folders of at most 100), ending in name.
std::string path_of_length(size_t n, const std::string& name) {
    // n must be at least 3 + name.size(), for the drive, the last backslash and the name; with
    // less, the unsigned subtraction below wraps round.
    std::string path = "C:";
    for (;;) {
        // What the folders still have to fill. For n = 259 and "a.exe" it goes 251, 150, 49, 0:
        // two folders of 100 letters and one of 48, each with its backslash.
        const size_t remaining = n - path.size() - 1 - name.size();
        if (remaining == 0) break;
        // A new folder needs two characters, a backslash and a letter, so a single one left over
        // lengthens the folder before it.
        if (remaining == 1) {
            path += 'd';  // the last folder grows by one
            break;
        }
        path += "\\" + std::string(remaining - 1 < 100 ? remaining - 1 : 100, 'd');
    }
    return path + "\\" + name;
}

// The limits are 259 units for the program and 258 for the folder, and the excess is the larger
// overrun: 300 - 259 = 41. The replaced call tells who refused: ENAMETOOLONG with no call means
// create_child did, ENOENT with one call means the path was handed on.
TEST(WindowsProcess, PathsTooLongToStartAreRefusedBeforeTheSystemSeesThem) {
    struct Case {
        const char* fault;
        size_t exe_length, dir_length;  // 0: no working directory given
        int excess;
        int calls;  // CreateProcessW calls
    };
    const std::vector<Case> cases = {
        {"the longest program path the system takes refused", 259, 0, 0, 1},
        {"a program path of MAX_PATH handed on, to fail as a wrong argument", 260, 0, 1, 0},
        {"the longest working directory refused", 100, 258, 0, 1},
        {"a working directory of MAX_PATH - 1 handed on (Wine corrupts its heap or hangs)", 100, 259, 1, 0},
        {"a path far too long handed on", 300, 0, 41, 0},
    };
    for (const Case& c : cases) {
        const std::string exe = path_of_length(c.exe_length, "a.exe");
        const std::string dir = c.dir_length == 0 ? "" : path_of_length(c.dir_length, "w");
        ASSERT_EQ(utf8_to_wide(exe).size(), c.exe_length);
        EXPECT_EQ(child_path_excess(exe, dir), c.excess) << c.fault;
        refusals_left = 1;  // what the system would say of a path that is not there
        refusal = ERROR_FILE_NOT_FOUND;
        start_calls = 0;
        create_process_call = refusing_create_process;
        int error = 0;
        ChildProcess* child = child_start(exe, {}, dir, &error);
        create_process_call = CreateProcessW;
        EXPECT_EQ(child, nullptr);
        EXPECT_EQ(start_calls, c.calls) << c.fault;
        EXPECT_EQ(error, c.excess > 0 ? ENAMETOOLONG : ENOENT) << c.fault;
    }
    // Counted in UTF-16 units, as the system counts: a character beyond the Basic Multilingual Plane takes two.
    EXPECT_EQ(child_path_excess(path_of_length(258, "a.exe") + u8"🐱", ""), 1)
        << "counted in bytes or in characters, not as the system counts";
}

struct StatusCase {
    const char* fault;
    uint32_t status;
    ChildEnd end;
    std::string how;
};

// child_end tries its table first, then the leading hex digit C, then the high bit. So 0xC0000135,
// which has no name, is a crash given in hex alone, while 0xFFFFFFFF starts with F and stays an
// exit status. 0xE06D7363 and 0x40010004 would pass for plain statuses without their table
// entries.
TEST(WindowsProcess, ExitStatusesAreNamed) {
    const std::vector<StatusCase> cases = {
        {"an access violation read as a large negative exit status", 0xC0000005u, child_end_crash,
         "access violation, 0xC0000005"},
        {"a stack overflow is a crash", 0xC00000FDu, child_end_crash, "stack overflow, 0xC00000FD"},
        {"heap corruption is a crash", 0xC0000374u, child_end_crash, "heap corruption, 0xC0000374"},
        {"a stack buffer overrun (__fastfail) is a crash", 0xC0000409u, child_end_crash,
         "stack buffer overrun, 0xC0000409"},
        {"an exception status without a name is still a crash", 0xC0000135u, child_end_crash, "0xC0000135"},
        {"Ctrl+C is a stop, not a crash", 0xC000013Au, child_end_stopped, "Ctrl+C, 0xC000013A"},
        {"an unhandled C++ exception read as a stop with a negative status", 0xE06D7363u, child_end_crash,
         "C++ exception, 0xE06D7363"},
        {"a debugger's end (DBG_TERMINATE_PROCESS) read as a plain status", 0x40010004u, child_end_stopped,
         "ended by a debugger, 0x40010004"},
        {"exit(-1) said as a negative decimal, unlike Windows' tools", 0xFFFFFFFFu, child_end_status,
         "exit status 0xFFFFFFFF"},
        {"a plain status may be the program's own or TerminateProcess's", 1, child_end_status, "exit status 1"},
        {"status 0 is no crash", 0, child_end_status, "exit status 0"},
    };
    for (const StatusCase& c : cases) {
        ProcessResult r;
        r.started = 1;
        r.exited = 1;
        // Statuses with the high bit set turn negative here, 0xC0000005 into -1073741819, just as
        // note_exit stores them; child_end casts them back to the same 32 bits.
        r.exit_code = static_cast<int>(c.status);
        std::string how;
        EXPECT_EQ(child_end(r, &how), c.end) << c.fault;
        EXPECT_EQ(how, c.how) << c.fault;
    }
}

// Waits for the child's end up to a generous limit.
bool ends_within(ChildProcess* c, int seconds) {
    // Each round lasts a second at most. Output on standard error ends a round early, so a
    // talkative child can use up the rounds in less time than the limit.
    for (int i = 0; i < seconds; ++i)
        if (child_poll(c, 1000, nullptr) == 0) return true;
    return false;
}

TEST(WindowsProcess, AChildEndedFromOutsideShowsTheCodeItWasGiven) {
    int error = 0;
    ChildProcess* c = child_start(child_exe(), {"sleep"}, "", &error);
    ASSERT_NE(c, nullptr) << "start error " << error;
    // As taskkill /F does.
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(child_process_id(c)));
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(TerminateProcess(process, 1));
    CloseHandle(process);
    // The exit code is filled in only when a poll sees the end, so this has to come before
    // child_result.
    EXPECT_TRUE(ends_within(c, 120));
    std::string how;
    // Status 1 could equally be the program's own, so it must be told as a plain status, not as a
    // stop.
    EXPECT_EQ(child_end(child_result(c), &how), child_end_status);
    EXPECT_EQ(how, "exit status 1");
    child_release(c);
}

}  // namespace
