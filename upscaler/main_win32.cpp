// Entry point of mirelo-converter on Windows: the arguments arrive as UTF-16 and go on as UTF-8.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "upscaler/upscaler.h"
#include "upscaler/utf16_win32.h"

int wmain(int argc, wchar_t** argv) {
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
