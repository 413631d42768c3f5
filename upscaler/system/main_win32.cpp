// Entry point of mirelo-converter on Windows: the arguments arrive as UTF-16 and go on as UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "upscaler/net/device_probe.h"
#include "upscaler/upscaler.h"
#include "common/wide_text_win32.h"

namespace {

// A crash ends the process at once with the exception's code, which the front end names. Left to the system, it
// would wait behind a crash dialog (Windows Error Reporting, or Wine's debugger) and hold the batch until someone
// closed it; the error mode alone does not keep Wine's dialog away. The temporary file is the front end's to
// remove: nothing here may take a lock the crashed thread could hold.
LONG WINAPI end_on_crash(EXCEPTION_POINTERS* crash) {
    TerminateProcess(GetCurrentProcess(), crash->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Tests make the program crash here, as a fault would after some output, to see that the crash ends it at once and
// is named by whoever started it. Only the test suites set this variable.
void crash_when_asked() {
    if (_wgetenv(L"MIRELO_CONVERTER_TEST_CRASH") == nullptr) return;
    const std::string chatter(4096, 'x');
    std::fwrite(chatter.data(), 1, chatter.size(), stderr);
    std::fflush(stderr);
    // Not address 0, which Wine run as root may map: the top of the address space is never the program's.
    int* volatile nowhere = reinterpret_cast<int*>(~static_cast<uintptr_t>(0xffff));
    *nowhere = 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
    SetUnhandledExceptionFilter(end_on_crash);
    // The same bytes as on Linux: no carriage return added before each line feed.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    crash_when_asked();
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(wide_to_utf8(argv[i]));
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(&a[0]);
    pointers.push_back(nullptr);
    if (is_opencl_probe(argc, pointers.data())) return opencl_probe_child(argc, pointers.data());
    return run_upscaler(argc, pointers.data());
}
