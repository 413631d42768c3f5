// Runs this program again as a watched child (Windows): CreateProcessW of the program's own file in a job that closes
// with this process, its lines read from a pipe as they come.
#include "upscaler/system/probe_child.h"

#include <windows.h>

#include <chrono>
#include <cstdio>

#include "common/wide_text_win32.h"

namespace {

// Starts the program's own executable as a child with its output on a pipe and turns the way it
// ended into a ProbeOutcome. probe_child_run quotes the arguments, creates the process suspended,
// puts it in a job and resumes it. One loop then peeks at the pipe, hands complete lines to
// on_line, which sets the next deadline, and waits in short steps for the process to end. A missed
// deadline gives probe_timed_out; otherwise classify_end judges the exit code. The caller is
// blocked throughout, and on_line runs on its thread.
std::wstring own_path() {
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, &buf[0], DWORD(buf.size()));
    // A result as long as the buffer means the path was cut short; the empty string makes
    // probe_child_run give up before it starts anything.
    if (n == 0 || n >= buf.size()) return L"";
    buf.resize(n);
    return buf;
}

// One argument as CommandLineToArgvW reads it back: quoted, backslashes before a quote doubled.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of n backslashes becomes 2n+1 before a quote, the odd one escaping the quote
        // itself, and stays n before other characters: one backslash and a quote come out as three
        // backslashes and a quote.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote comes next, so a trailing run is doubled: a folder ending in one backslash
    // gets two, and the quote still ends the argument.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

const char* exception_words(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "access violation";
        case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
        case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "division by zero";
        case EXCEPTION_IN_PAGE_ERROR: return "page read error";
        case EXCEPTION_BREAKPOINT: return "breakpoint";
        case 0xC0000409: return "stack buffer overrun";
        case 0xE06D7363: return "C++ exception";
    }
    return nullptr;
}

// The steady clock keeps a change of the system's time from moving a deadline.
long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string last_error_words() {
    wchar_t* text = nullptr;
    // Read before FormatMessageW, which may set an error of its own.
    const DWORD error = GetLastError();
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words = text != nullptr ? wide_to_utf8(text) : "error " + std::to_string(error);
    if (text != nullptr) LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) words.pop_back();
    return words;
}

// A job that ends the child when this process ends, however it ends; nullptr when the system has none to give.
HANDLE closing_job() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// A code counts as a crash when it is in the table or is 0xC0000000 or above, so exit status 3
// gives probe_exited. The table is asked first because a breakpoint's code, 0x80000003, lies below
// that bound. A high code without words is reported in hex.
void classify_end(HANDLE process, ProbeOutcome* outcome) {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    outcome->status = int(code);
    const char* words = exception_words(code);
    if (words == nullptr && code < 0xC0000000u) {
        outcome->end = probe_exited;
        return;
    }
    outcome->end = probe_crashed;
    char hex[48];
    std::snprintf(hex, sizeof hex, "exception 0x%08lX", static_cast<unsigned long>(code));
    outcome->crash = words != nullptr ? words : hex;
}

}  // namespace

ProbeOutcome probe_child_run(const std::vector<std::string>& args, int first_limit_ms,
                             const std::function<int(const std::string& line)>& on_line) {
    ProbeOutcome outcome;
    const std::wstring path = own_path();
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (path.empty() || !CreatePipe(&read_end, &write_end, &inherit, 0)) {
        outcome.error = last_error_words();
        return outcome;
    }
    // CreatePipe made both ends inheritable; the child is to get only the writing one.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE null_in =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE null_out =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    // The path goes first as the child's argv[0]. CreateProcessW may write into this text, so it
    // needs a buffer that can be changed.
    std::wstring command = quoted(path);
    for (const std::string& a : args) command += L" " + quoted(utf8_to_wide(a));
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = null_in;
    start.hStdOutput = write_end;
    start.hStdError = null_out;
    PROCESS_INFORMATION child = {};
    // Suspended until it is in the job, so that no instant of it runs outside.
    const BOOL started = CreateProcessW(path.c_str(), &command[0], nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &start, &child);
    // Taken before the CloseHandle calls, which could replace the last error.
    if (!started) outcome.error = last_error_words();
    // With this copy left open, the pipe would not count as broken once the child closes its
    // output, and the peek below would go on finding it merely empty.
    CloseHandle(write_end);
    if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
    if (null_out != INVALID_HANDLE_VALUE) CloseHandle(null_out);
    if (!started) {
        CloseHandle(read_end);
        return outcome;
    }
    HANDLE job = closing_job();
    // Without a job the child still runs under the time limit, but is not tied to this process.
    if (job != nullptr) AssignProcessToJobObject(job, child.hProcess);
    ResumeThread(child.hThread);
    CloseHandle(child.hThread);

    long long deadline = now_ms() + first_limit_ms;
    std::string pending;
    bool open = true;
    bool timed_out = false;
    for (;;) {
        DWORD available = 0;
        // A ReadFile on an empty pipe would block past the deadline, so the loop reads only what a
        // peek has found.
        if (open && !PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr)) open = false;
        if (available > 0) {
            char chunk[4096];
            DWORD n = 0;
            if (!ReadFile(read_end, chunk, available < sizeof chunk ? available : DWORD(sizeof chunk), &n, nullptr)) {
                open = false;
            }
            pending.append(chunk, n);
            // Only a complete line renews the deadline: of "a\nb", "a" is handed on and "b" stays
            // in pending until its line feed comes.
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                deadline = now_ms() + on_line(pending.substr(0, end));
            continue;
        }
        const long long left = deadline - now_ms();
        if (left <= 0) {
            TerminateProcess(child.hProcess, 1);
            WaitForSingleObject(child.hProcess, 5000);
            // Kept apart from the exit code, as classify_end would take the 1 given to
            // TerminateProcess for the child's own status.
            timed_out = true;
            break;
        }
        // The pipe cannot be waited on: its data is looked for every few milliseconds, the end of the child at once.
        const DWORD step = !open ? DWORD(left) : DWORD(left < 5 ? left : 5);
        // An ended child may have left lines in the pipe: while a peek still finds data the loop
        // goes round to read it. A last piece without a line feed is not handed to on_line.
        if (WaitForSingleObject(child.hProcess, step) == WAIT_OBJECT_0) {
            if (!open) break;
            if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) || available == 0) break;
        }
    }
    CloseHandle(read_end);
    if (timed_out)
        outcome.end = probe_timed_out;
    else
        classify_end(child.hProcess, &outcome);
    CloseHandle(child.hProcess);
    // Closing the job also ends a process the child started that is still in it.
    if (job != nullptr) CloseHandle(job);
    return outcome;
}

std::string probe_parent_id() { return std::to_string(GetCurrentProcessId()); }

// The job made in probe_child_run ends the child with its parent.
int probe_child_tie(const std::string&) { return 0; }
