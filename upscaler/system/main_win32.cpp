// Entry point of mirelo-converter on Windows: the arguments arrive as UTF-16 and go on as UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "upscaler/upscaler.h"
#include "upscaler/system/utf16_win32.h"

namespace {

// A crash ends the process at once with the exception's code, which the front end names. Left to the system, it
// would wait behind a crash dialog (Windows Error Reporting, or Wine's debugger) and hold the batch until someone
// closed it; the error mode alone does not keep Wine's dialog away. The temporary file is the front end's to
// remove: nothing here may take a lock the crashed thread could hold.
LONG WINAPI end_on_crash(EXCEPTION_POINTERS* crash) {
  TerminateProcess(GetCurrentProcess(), crash->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
  SetUnhandledExceptionFilter(end_on_crash);
  // The same bytes as on Linux: no carriage return added before each line feed.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(utf8_of(argv[i]));
  std::vector<char*> pointers;
  for (std::string& a : args) pointers.push_back(&a[0]);
  pointers.push_back(nullptr);
  return run_upscaler(argc, pointers.data());
}
