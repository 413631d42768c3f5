// The program's arguments on POSIX, where argv already holds them as the bytes they were given in.
#include "common/program_arguments.h"

std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    return args;
}
