// A stand-in up-scaler for the queue tests, steered by the lines of its input file: it notes each run, prints
// progress, sleeps, writes to stderr, ignores SIGTERM, leaves a partial file or its own temporary file (as the
// shipped one names it), fails or crashes on demand.
//   progress D T | sleep MS | stderr TEXT | ignore-term | partial | temp | no-output | exit N | raise SIG
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <chrono>

#include "upscaler/temp_name.h"

namespace {

std::string arg_after(int argc, char** argv, const char* option) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], option) == 0) return argv[i + 1];
    return "";
}

void write_output(const std::string& path, const char* bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input = arg_after(argc, argv, "-i"), output = arg_after(argc, argv, "-o");
    // The start directory is the parent of our working directory.
    {
        std::ofstream runs("../runs", std::ios::app | std::ios::binary);
        runs << input << '\t' << arg_after(argc, argv, "-m") << '\t' << arg_after(argc, argv, "-j") << '\t'
             << arg_after(argc, argv, "--scale_ratio") << '\t' << arg_after(argc, argv, "--noise_level") << '\t'
             << output << '\n';
    }
    bool write_at_end = true;
    std::ifstream script(input, std::ios::binary);
    std::string line;
    while (std::getline(script, line)) {
        std::string word = line.substr(0, line.find(' '));
        std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        if (word == "progress") {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        } else if (word == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(rest.c_str())));
        } else if (word == "stderr") {
            std::fprintf(stderr, "%s\n", rest.c_str());
            std::fflush(stderr);
        } else if (word == "ignore-term") {
            std::signal(SIGTERM, SIG_IGN);
        } else if (word == "partial") {
            write_output(output, "partial");
        } else if (word == "temp") {
            write_output(upscaler_temp_path(output), "half a picture");
        } else if (word == "no-output") {
            write_at_end = false;
        } else if (word == "exit") {
            return std::atoi(rest.c_str());
        } else if (word == "raise") {
            std::signal(std::atoi(rest.c_str()), SIG_DFL);
            std::raise(std::atoi(rest.c_str()));
        }
    }
    if (write_at_end) write_output(output, "png");
    return 0;
}
