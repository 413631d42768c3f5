// The program's arguments as UTF-8 on every system.
#pragma once

#include <string>
#include <vector>

// The program's arguments (argv[1..]) as UTF-8: on Windows read again from the wide command line, since the
// narrow argv holds them in the ANSI code page.
std::vector<std::string> program_arguments(int argc, char** argv);
