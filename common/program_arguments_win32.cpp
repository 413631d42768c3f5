// The program's arguments from the wide command line (CommandLineToArgvW). A file of its own: shell32.dll, which that
// call needs, is no DLL the up-scaler may import, and it links the file calls beside this.
#include "common/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "common/wide_text_win32.h"

std::vector<std::string> program_arguments(int, char**) {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back(wide_to_utf8(wide[i]));
    LocalFree(wide);
    return args;
}
