// Child processes through CreateProcessW: no command interpreter, a command line every argument comes back from
// exactly, pipes that no other child inherits, and a job object that ends the child with us.
#include "platform/process.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/child_output.h"
#include "platform/win32/process_start_win32.h"
#include "common/wide_text_win32.h"
#include "common/windows_errors_win32.h"

CreateProcessCall create_process_call = CreateProcessW;

struct ChildProcess {
    HANDLE process = nullptr;
    HANDLE job = nullptr;       // kills the child (and what it started) when closed; nullptr if it could not be made
    HANDLE out_read = nullptr;  // our end of its standard output
    HANDLE err_read = nullptr;  // our end of its standard error
    bool reaped = false;
    ProcessResult result;
    ChildOutput output;
};

namespace {

// How often a wait looks at the pipes: anonymous pipes cannot be waited on together with the process.
constexpr DWORD poll_slice_ms = 5;
constexpr size_t longest_command_line = 32767;  // CreateProcessW's limit, in UTF-16 units with the NUL
// MAX_PATH less the NUL; a working directory also keeps room for the backslash the system puts after it.
constexpr int longest_program_path = MAX_PATH - 1;
constexpr int longest_working_dir = MAX_PATH - 2;

// CreateProcessW hands a .bat or .cmd file to cmd.exe, which would read the arguments by its own rules.
bool names_a_script(const std::wstring& exe) {
    size_t dot = exe.find_last_of(L'.');
    if (dot == std::wstring::npos || exe.find_first_of(L"\\/", dot) != std::wstring::npos) return false;
    std::wstring ext = exe.substr(dot + 1);
    for (wchar_t& ch : ext)
        if (ch >= L'A' && ch <= L'Z') ch = static_cast<wchar_t>(ch - L'A' + L'a');
    return ext == L"bat" || ext == L"cmd";
}

// One argument as the C runtime's parser (CommandLineToArgvW's rules) reads it back: quoted when it is empty
// or holds a blank or a quote; inside quotes, backslashes are doubled where a quote or the closing quote
// follows them, and a quote is escaped.
void append_argument(std::wstring* line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        *line += arg;
        return;
    }
    *line += L'"';
    size_t backslashes = 0;
    for (wchar_t ch : arg) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        if (ch == L'"')
            line->append(backslashes * 2 + 1, L'\\');
        else
            line->append(backslashes, L'\\');
        backslashes = 0;
        *line += ch;
    }
    line->append(backslashes * 2, L'\\');
    *line += L'"';
}

// The program name is read by other rules (up to the next quote, no escapes); a path cannot hold a quote.
std::wstring command_line_of(const std::wstring& exe, const std::vector<std::string>& args) {
    std::wstring line = L"\"" + exe + L"\"";
    for (const std::string& a : args) {
        line += L' ';
        append_argument(&line, utf8_to_wide(a));
    }
    return line;
}

// Errors of a start that may well work a moment later: the system short of memory, handles or quota, and Wine's
// report of a new process that died while it was being set up (seen about once in 30 batches of a test on a
// loaded machine). The child never ran, so it can be started again without doing anything twice.
bool start_may_pass(DWORD error) {
    const int reason = errno_of_windows_error(error);
    return reason == EAGAIN || reason == ENOMEM;
}
constexpr int start_attempts = 4;  // waiting 25, 50 and 100 ms between them

void close_handle(HANDLE* h) {
    if (*h != nullptr && *h != INVALID_HANDLE_VALUE) CloseHandle(*h);
    *h = nullptr;
}

HANDLE open_nul_for_child() {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    return nul == INVALID_HANDLE_VALUE ? nullptr : nul;
}

// An inheritable copy of one of our standard handles, or nullptr where we have none.
HANDLE inheritable_copy(DWORD which) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// A pipe whose write end the child inherits (through the handle list only) and whose read end stays ours.
bool make_pipe(HANDLE* read_end, HANDLE* write_end) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    if (!CreatePipe(read_end, write_end, &sa, 0)) return false;
    SetHandleInformation(*read_end, HANDLE_FLAG_INHERIT, 0);
    return true;
}

HANDLE make_kill_on_close_job() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    // A crash in the job ends the process at once, with no dialog to wait for, as SEM_NOGPFAULTERRORBOX does.
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

struct StartRequest {
    HANDLE std_in = nullptr, std_out = nullptr, std_err = nullptr;  // inheritable; nullptr: none
    bool in_job = false;
};

struct Started {
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    int error = 0;  // errno-style reason when process is nullptr
};

// Only the handles in the list reach the child, whatever else in this process is inheritable meanwhile.
Started create_child(const std::string& exe, const std::vector<std::string>& args, const std::string& working_dir,
                     const StartRequest& request) {
    Started started;
    const std::wstring wide_exe = utf8_to_wide(exe);
    std::wstring line = command_line_of(wide_exe, args);
    if (names_a_script(wide_exe)) started.error = EINVAL;
    if (line.size() >= longest_command_line) started.error = E2BIG;
    if (child_path_excess(exe, working_dir) > 0) started.error = ENAMETOOLONG;
    if (started.error != 0) return started;

    HANDLE handles[3];
    DWORD count = 0;
    for (HANDLE h : {request.std_in, request.std_out, request.std_err}) {
        bool seen = false;
        for (DWORD i = 0; i < count; ++i) seen = seen || handles[i] == h;
        if (h != nullptr && !seen) handles[count++] = h;
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        started.error = errno_of_windows_error(GetLastError());
        return started;
    }
    if (count > 0)
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                  nullptr, nullptr);
    STARTUPINFOEXW info = {};
    info.StartupInfo.cb = sizeof info;
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = request.std_in;
    info.StartupInfo.hStdOutput = request.std_out;
    info.StartupInfo.hStdError = request.std_err;
    info.lpAttributeList = attributes;

    const std::wstring wide_dir = utf8_to_wide(working_dir);
    // Suspended until it is in its job, so that nothing it starts can escape the job. No console window.
    DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
    PROCESS_INFORMATION pi = {};
    BOOL ok;
    DWORD error;
    {
        // The child takes our error mode. Without SEM_NOGPFAULTERRORBOX a crashing up-scaler holds the batch behind
        // the system's "has stopped working" box (under Wine, winedbg's "Program Error") until someone closes it;
        // our own mode is put back, so a crash of this program is still reported as usual.
        static std::mutex error_mode_mutex;
        std::lock_guard<std::mutex> lock(error_mode_mutex);
        UINT mode = GetErrorMode();
        SetErrorMode(mode | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        for (int attempt = 1;; ++attempt) {
            std::wstring command = line;  // CreateProcessW may write into the line it is given
            ok = create_process_call(wide_exe.c_str(), &command[0], nullptr, nullptr, count > 0 ? TRUE : FALSE, flags,
                                     nullptr, working_dir.empty() ? nullptr : wide_dir.c_str(), &info.StartupInfo, &pi);
            error = ok ? ERROR_SUCCESS : GetLastError();
            if (ok || attempt == start_attempts || !start_may_pass(error)) break;
            Sleep(25u << (attempt - 1));
        }
        SetErrorMode(mode);
    }
    DeleteProcThreadAttributeList(attributes);
    if (!ok) {
        // A missing working directory is ERROR_DIRECTORY here; posix_spawn's chdir calls it ENOENT, and so do we.
        started.error = error == ERROR_DIRECTORY ? ENOENT : errno_of_windows_error(error);
        return started;
    }
    if (request.in_job) {
        started.job = make_kill_on_close_job();
        // Where the job cannot be had (an old system that forbids nested jobs), the child runs without one.
        if (started.job != nullptr && !AssignProcessToJobObject(started.job, pi.hProcess)) close_handle(&started.job);
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    started.process = pi.hProcess;
    return started;
}

void note_exit(HANDLE process, ProcessResult* result) {
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) return;
    result->exited = 1;
    result->exit_code = static_cast<int>(code);
}

// Reads what is there without waiting; closes a pipe whose writers are all gone.
void drain(ChildProcess* c, HANDLE* pipe, std::vector<ChildProgress>* progress) {
    char buf[4096];
    while (*pipe != nullptr) {
        DWORD available = 0;
        if (!PeekNamedPipe(*pipe, nullptr, 0, nullptr, &available, nullptr)) {
            close_handle(pipe);  // broken: the child and everything it started have let go
            return;
        }
        if (available == 0) return;
        DWORD n = 0;
        if (!ReadFile(*pipe, buf, available < sizeof buf ? available : sizeof buf, &n, nullptr) || n == 0) {
            close_handle(pipe);
            return;
        }
        if (pipe == &c->out_read)
            take_child_stdout(&c->output, buf, n, progress);
        else
            take_child_stderr(&c->output, buf, n);
    }
}

// After the end: what is left in the pipes, then the pipes themselves, even if something the child started
// still holds their other ends.
void finish(ChildProcess* c, std::vector<ChildProgress>* progress) {
    note_exit(c->process, &c->result);
    c->reaped = true;
    drain(c, &c->out_read, progress);
    drain(c, &c->err_read, progress);
    close_handle(&c->out_read);
    close_handle(&c->err_read);
}

bool has_ended(const ChildProcess* c, DWORD wait_ms) {
    return WaitForSingleObject(c->process, wait_ms) == WAIT_OBJECT_0;
}

}  // namespace

ProcessResult run_process(const std::string& exe, const std::vector<std::string>& args,
                          const std::string& working_dir) {
    ProcessResult result;
    if (exe.empty() || start_holds_nul(exe, args, working_dir)) {
        result.start_error = EINVAL;
        return result;
    }
    StartRequest request;
    request.std_in = open_nul_for_child();
    request.std_out = inheritable_copy(STD_OUTPUT_HANDLE);
    request.std_err = inheritable_copy(STD_ERROR_HANDLE);
    Started started = create_child(exe, args, working_dir, request);
    close_handle(&request.std_in);
    close_handle(&request.std_out);
    close_handle(&request.std_err);
    if (started.process == nullptr) {
        result.start_error = started.error;
        return result;
    }
    result.started = 1;
    WaitForSingleObject(started.process, INFINITE);
    note_exit(started.process, &result);
    CloseHandle(started.process);
    return result;
}

ChildProcess* child_start(const std::string& exe, const std::vector<std::string>& args, const std::string& working_dir,
                          int* start_error) {
    *start_error = 0;
    if (exe.empty() || start_holds_nul(exe, args, working_dir)) {
        *start_error = EINVAL;
        return nullptr;
    }
    HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
    if (!make_pipe(&out_read, &out_write)) {
        *start_error = errno_of_windows_error(GetLastError());
        return nullptr;
    }
    if (!make_pipe(&err_read, &err_write)) {
        *start_error = errno_of_windows_error(GetLastError());
        close_handle(&out_read);
        close_handle(&out_write);
        return nullptr;
    }
    StartRequest request;
    request.std_in = open_nul_for_child();
    request.std_out = out_write;
    request.std_err = err_write;
    request.in_job = true;
    Started started = create_child(exe, args, working_dir, request);
    // Our copies of the child's ends go at once, so that the pipes break when the child's last writer ends.
    close_handle(&request.std_in);
    close_handle(&out_write);
    close_handle(&err_write);
    if (started.process == nullptr) {
        close_handle(&out_read);
        close_handle(&err_read);
        *start_error = started.error;
        return nullptr;
    }
    ChildProcess* c = new ChildProcess;
    c->process = started.process;
    c->job = started.job;
    c->out_read = out_read;
    c->err_read = err_read;
    c->result.started = 1;
    return c;
}

int child_poll(ChildProcess* c, int timeout_ms, std::vector<ChildProgress>* progress) {
    if (c == nullptr || c->reaped) return 0;
    ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        size_t lines_before = progress != nullptr ? progress->size() : 0;
        uint64_t err_before = c->output.err_bytes;
        drain(c, &c->out_read, progress);
        drain(c, &c->err_read, progress);
        if (has_ended(c, 0)) {
            finish(c, progress);
            return 0;
        }
        bool got_something =
            (progress != nullptr && progress->size() != lines_before) || c->output.err_bytes != err_before;
        ULONGLONG now = GetTickCount64();
        if (got_something || now >= deadline) return 1;
        DWORD left = static_cast<DWORD>(deadline - now);
        if (has_ended(c, left < poll_slice_ms ? left : poll_slice_ms)) {
            finish(c, progress);
            return 0;
        }
    }
}

void child_terminate(ChildProcess* c, int) {
    // Windows has no polite request to end a console program without a console; the grace goes unused.
    if (c == nullptr || c->reaped) return;
    if (c->job != nullptr)
        TerminateJobObject(c->job, 1);  // what it started goes too
    else
        TerminateProcess(c->process, 1);
    WaitForSingleObject(c->process, INFINITE);
    finish(c, nullptr);
}

int64_t child_process_id(const ChildProcess* c) { return c == nullptr ? -1 : GetProcessId(c->process); }

ProcessResult child_result(const ChildProcess* c) { return c == nullptr ? ProcessResult() : c->result; }

const ChildOutput* child_output_of(const ChildProcess* c) { return c == nullptr ? nullptr : &c->output; }

void child_free(ChildProcess* c) {
    close_handle(&c->out_read);
    close_handle(&c->err_read);
    close_handle(&c->process);
    close_handle(&c->job);
    delete c;
}

int child_path_excess(const std::string& exe, const std::string& working_dir) {
    const int exe_over = static_cast<int>(utf8_to_wide(exe).size()) - longest_program_path;
    const int dir_over = static_cast<int>(utf8_to_wide(working_dir).size()) - longest_working_dir;
    const int over = exe_over > dir_over ? exe_over : dir_over;
    return over > 0 ? over : 0;
}

std::string signal_name(int sig) { return "signal " + std::to_string(sig); }

namespace {

struct StatusWords {
    uint32_t status;
    const char* words;
    ChildEnd end;
};

// The statuses a program ends with when something other than its own exit ended it: the exceptions a crashed
// program dies of most often, and the ends that come from outside (a console's Ctrl+C, a debugger).
const StatusWords named_statuses[] = {
    {0xC0000005u, "access violation", child_end_crash},
    {0xC00000FDu, "stack overflow", child_end_crash},
    {0xC000001Du, "illegal instruction", child_end_crash},
    {0xC0000096u, "privileged instruction", child_end_crash},
    {0xC0000094u, "integer divide by zero", child_end_crash},
    {0xC0000095u, "integer overflow", child_end_crash},
    {0xC000008Eu, "floating-point divide by zero", child_end_crash},
    {0xC0000090u, "floating-point invalid operation", child_end_crash},
    {0xC0000374u, "heap corruption", child_end_crash},
    {0xC0000409u, "stack buffer overrun", child_end_crash},
    {0xC0000006u, "in-page error", child_end_crash},
    {0xC0000017u, "out of memory", child_end_crash},
    {0xC0000025u, "noncontinuable exception", child_end_crash},
    {0xC0000420u, "assertion failure", child_end_crash},
    {0xE06D7363u, "C++ exception", child_end_crash},  // what an unhandled throw of a Visual C++ program ends with
    {0x80000003u, "breakpoint", child_end_crash},
    {0x80000002u, "datatype misalignment", child_end_crash},
    {0x80000001u, "guard page violation", child_end_crash},
    {0xC000013Au, "Ctrl+C", child_end_stopped},                    // STATUS_CONTROL_C_EXIT
    {0x40010004u, "ended by a debugger", child_end_stopped},       // DBG_TERMINATE_PROCESS
    {0x40010005u, "Ctrl+C in a debugger", child_end_stopped},      // DBG_CONTROL_C
    {0x40010008u, "Ctrl+Break in a debugger", child_end_stopped},  // DBG_CONTROL_BREAK
};

std::string hex_status(uint32_t status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

}  // namespace

// The exit status alone tells nothing more: TerminateProcess from outside (taskkill /F) leaves whatever code it was
// given, so a plain status is said as it is and never taken for a stop. A status with the high bit set is an
// NTSTATUS or an exception code rather than a count, so it is given in hex, as Windows' own tools show it.
ChildEnd child_end(const ProcessResult& r, std::string* how) {
    const uint32_t status = static_cast<uint32_t>(r.exit_code);
    for (const StatusWords& s : named_statuses) {
        if (s.status != status) continue;
        *how = std::string(s.words) + ", " + hex_status(status);
        return s.end;
    }
    // Severity "error" (0xC...): an exception status no program chooses as its exit status.
    if ((status & 0xF0000000u) == 0xC0000000u) {
        *how = hex_status(status);
        return child_end_crash;
    }
    // exit(-1) and other codes with the high bit set; Windows' tools show them in hex too.
    if ((status & 0x80000000u) != 0) {
        *how = "exit status " + hex_status(status);
        return child_end_status;
    }
    *how = "exit status " + std::to_string(r.exit_code);
    return child_end_status;
}
