// A stand-in up-scaler for the queue tests, steered by the lines of its input file: it notes each run, prints
// progress, sleeps, writes to stderr, ignores SIGTERM, leaves a partial file or its own temporary file (as the
// shipped one names it), fails or crashes on demand.
// "whole" puts a finished PNG at the output, as another run on the same output does when it ends.
//   progress D T | sleep MS | stderr TEXT | ignore-term | partial | whole | temp | no-output | exit N | raise SIG
//   wait-for PATH       runs until the test makes PATH (at most a minute): holds the worker however loaded the machine
//   crash BYTES         writes about BYTES of text to stderr, then writes where no memory can be
//   fail-on-output WHY  says "failure: cannot-write" and "mirelo-converter: OUTPUT: WHY" as the shipped one does, and
//                       exits with 1
//   fail KIND WHY       says "failure: KIND" and "mirelo-converter: INPUT: WHY", and exits with 1
//   output-copy N       ends as the shipped one does when a file appeared at the output name during the run: its
//                       result at the N-th numbered copy instead, said on stderr with the "output-copy: N" line last
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "platform/files.h"

#include "upscaler/copy_name.h"
#include "upscaler/temp_name.h"

namespace {

std::string arg_after(const std::vector<std::string>& args, const char* option) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) return args[i + 1];
    return "";
}

void write_output(const std::string& path, const char* bytes) {
    std::ofstream(fs_path(path), std::ios::binary) << bytes;
}

// A 1x1 grey PNG.
void write_whole_png(const std::string& path) {
    static const unsigned char png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3A, 0x7E, 0x9B, 0x55, 0x00, 0x00, 0x00,
        0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x48, 0xAF, 0xA4,
        0x71, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    std::ofstream(fs_path(path), std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
}

long own_process_id() {
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // UTF-8 names on every system.
    const std::vector<std::string> args = program_arguments(argc, argv);
    std::string input = arg_after(args, "-i"), output = arg_after(args, "-o");
    // The start directory is the parent of our working directory.
    {
        std::ofstream runs("../runs", std::ios::app | std::ios::binary);
        runs << input << '\t' << arg_after(args, "-m") << '\t' << arg_after(args, "-j") << '\t'
             << arg_after(args, "--scale_ratio") << '\t' << arg_after(args, "--noise_level") << '\t' << output
             << '\n';
    }
    bool write_at_end = true;
    std::ifstream script(fs_path(input), std::ios::binary);
    std::string line;
    while (std::getline(script, line)) {
        std::string word = line.substr(0, line.find(' '));
        std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        if (word == "progress") {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        } else if (word == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(rest.c_str())));
        } else if (word == "wait-for") {
            for (int i = 0; i < 6000 && path_facts(rest).kind == path_missing; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (word == "stderr") {
            std::fprintf(stderr, "%s\n", rest.c_str());
            std::fflush(stderr);
        } else if (word == "ignore-term") {
            std::signal(SIGTERM, SIG_IGN);
        } else if (word == "partial") {
            write_output(output, "partial");
        } else if (word == "whole") {
            write_whole_png(output);
        } else if (word == "temp") {
            write_output(upscaler_temp_path(output, static_cast<uint64_t>(own_process_id())), "half a picture");
        } else if (word == "no-output") {
            write_at_end = false;
        } else if (word == "exit") {
            // Base 0 takes "0xE06D7363" too: a status with the high bit set, as Windows programs end with.
            return static_cast<int>(std::strtoul(rest.c_str(), nullptr, 0));
        } else if (word == "crash") {
            std::string chatter(std::strtoul(rest.c_str(), nullptr, 10), 'x');
            for (size_t i = 63; i < chatter.size(); i += 64) chatter[i] = '\n';
            std::fwrite(chatter.data(), 1, chatter.size(), stderr);
            std::fflush(stderr);
            // The crash must end the process by its signal, as in a program built without a sanitizer, whose
            // handler would print its report and exit with a status instead.
            std::signal(SIGSEGV, SIG_DFL);
#ifdef SIGBUS
            std::signal(SIGBUS, SIG_DFL);
#endif
            // Not address 0: Wine, run as root, may map the first page. The top of the address space is never ours;
            // volatile keeps the compiler from seeing through the write.
            int* volatile nowhere = reinterpret_cast<int*>(~static_cast<uintptr_t>(0xffff));
            *nowhere = 1;
        } else if (word == "fail-on-output") {
            std::fprintf(stderr, "failure: cannot-write\nmirelo-converter: %s: %s\n", output.c_str(), rest.c_str());
            return 1;
        } else if (word == "fail") {
            std::string kind = rest.substr(0, rest.find(' '));
            std::string why = rest.size() > kind.size() ? rest.substr(kind.size() + 1) : "";
            std::fprintf(stderr, "failure: %s\nmirelo-converter: %s: %s\n", kind.c_str(), input.c_str(), why.c_str());
            return 1;
        } else if (word == "output-copy") {
            const std::string copy = numbered_copy_path(output, std::atoi(rest.c_str()));
            write_output(copy, "png");
            remove_file(upscaler_temp_path(output, static_cast<uint64_t>(own_process_id())));  // it became the copy
            std::fprintf(stderr, "mirelo-converter: %s: a file appeared at this name while the picture was made; it is "
                         "kept, and the result is %s\n%s%s\n", output.c_str(), copy.c_str(), kOutputCopyLine,
                         rest.c_str());
            return 0;
        } else if (word == "raise") {
            std::signal(std::atoi(rest.c_str()), SIG_DFL);
            std::raise(std::atoi(rest.c_str()));
        }
    }
    if (write_at_end) write_output(output, "png");
    return 0;
}
