// The stand-in up-scaler that tests and benchmarks run in place of the shipped one: it takes the same command line,
// notes each run in "runs" beside its folder (input, -m, -j, --scale_ratio, --noise_level and -o, tab-separated, a
// line a run), and does what its orders say. With no orders it writes "png" at the output and ends with 0.
//
// The orders are the lines of "orders" in its working directory (the up-scaler's folder) when that file is there,
// else the lines of the input file itself. In an orders file, lines before any "when" are for every run; the lines
// after "when WORD" only for an input whose file name holds WORD, and those after "otherwise" for an input that no
// "when" took. That way one folder serves a test whose pictures must be real images for the program's size check.
//   progress D T | sleep MS | stderr TEXT | ignore-term | partial | whole | temp | no-output | exit N | raise SIG
//   "whole" puts a finished PNG at the output, as another run on the same output does when it ends
//   steps N MS          prints "progress I N" for I from 0 to N-1, MS apart, as the shipped one reports its tiles
//   working-temp        writes its temporary file (as the shipped one names it) now and, at a normal end, makes
//                       the output in its place, as the shipped one does; "temp" leaves it behind instead
//   copy-input          the output it ends with is a copy of the input, written whole, rather than "png"; an input
//                       it cannot read fails as damaged with status 4, an output it cannot write with status 5
//   note-arguments      appends every argument after the program's name as the hex of its UTF-8 bytes (no code page
//                       or line end can change it), one a line and then the line "end", to "received_arguments" in
//                       its working directory; status 3 when it cannot
//   wait-for PATH       runs until the test makes PATH (at most a minute): holds the worker however loaded the machine
//   crash BYTES         writes about BYTES of text to stderr, then writes where no memory can be
//   fail-on-output WHY  says "failure: cannot-write" and "mirelo-converter: OUTPUT: WHY" as the shipped one does, and
//                       exits with 1
//   fail KIND WHY       says "failure: KIND" and "mirelo-converter: INPUT: WHY", and exits with 1
//   output-copy N       ends as the shipped one does when a file appeared at the output name during the run: its
//                       result at the N-th numbered copy instead, said on stderr with the "output-copy: N" line last
// When MIRELO_BENCH_STAMP names a file, the moment it started (the steady clock, CLOCK_MONOTONIC on Linux, in
// nanoseconds) is written there before anything else, for the benchmark that times the way to the up-scaler's start.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "common/files.h"
#include "common/program_arguments.h"

#include "common/copy_name.h"
#include "common/temp_name.h"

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
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3A, 0x7E, 0x9B, 0x55, 0x00,
        0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01,
        0x48, 0xAF, 0xA4, 0x71, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    std::ofstream(fs_path(path), std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
}

long own_process_id() {
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

std::string own_temp_path(const std::string& output) {
    return upscaler_temp_path(output, static_cast<uint64_t>(own_process_id()));
}

void write_start_stamp() {
    const char* stamp = std::getenv("MIRELO_BENCH_STAMP");
    if (stamp == nullptr) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::ofstream(fs_path(stamp)) << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << '\n';
}

// The start directory is the parent of our working directory.
void note_run(const std::vector<std::string>& args) {
    std::ofstream runs("../runs", std::ios::app | std::ios::binary);
    runs << arg_after(args, "-i") << '\t' << arg_after(args, "-m") << '\t' << arg_after(args, "-j") << '\t'
         << arg_after(args, "--scale_ratio") << '\t' << arg_after(args, "--noise_level") << '\t'
         << arg_after(args, "-o") << '\n';
}

std::string hex_of(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char ch : bytes) {
        hex += digits[ch >> 4];
        hex += digits[ch & 15];
    }
    return hex;
}

int note_arguments(const std::vector<std::string>& args) {
    std::FILE* record = open_file("received_arguments", "ab");
    if (record == nullptr) return -1;
    int written = 0;
    for (const std::string& arg : args) written |= std::fputs((hex_of(arg) + "\n").c_str(), record) < 0 ? -1 : 0;
    written |= std::fputs("end\n", record) < 0 ? -1 : 0;
    return std::fclose(record) != 0 || written != 0 ? -1 : 0;
}

std::vector<std::string> lines_of(std::ifstream& file) {
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// The lines of an orders file that are for an input of this file name.
std::vector<std::string> orders_for_name(const std::vector<std::string>& lines, const std::string& name) {
    enum Section { every_run, taken, not_taken, otherwise };
    Section section = every_run;
    bool any_taken = false;
    std::vector<std::string> common, when, other;
    for (const std::string& line : lines) {
        if (line.compare(0, 5, "when ") == 0) {
            section = name.find(line.substr(5)) != std::string::npos ? taken : not_taken;
            any_taken = any_taken || section == taken;
        } else if (line == "otherwise") {
            section = otherwise;
        } else if (section == every_run) {
            common.push_back(line);
        } else if (section == taken) {
            when.push_back(line);
        } else if (section == otherwise) {
            other.push_back(line);
        }
    }
    const std::vector<std::string>& chosen = any_taken ? when : other;
    common.insert(common.end(), chosen.begin(), chosen.end());
    return common;
}

std::vector<std::string> orders_for(const std::string& input) {
    std::ifstream orders("orders", std::ios::binary);
    if (!orders) {
        std::ifstream own(fs_path(input), std::ios::binary);
        return lines_of(own);
    }
    return orders_for_name(lines_of(orders), input.substr(input.find_last_of("/\\") + 1));
}

[[noreturn]] void crash(const std::string& bytes) {
    std::string chatter(std::strtoul(bytes.c_str(), nullptr, 10), 'x');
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
    std::abort();
}

int fail(const char* kind, const std::string& path, const std::string& why, int status) {
    std::fprintf(stderr, "failure: %s\nmirelo-converter: %s: %s\n", kind, path.c_str(), why.c_str());
    return status;
}

// What a normal end leaves: the output, and no temporary file of ours when it was to become the output.
int finish(const std::string& input, const std::string& output, bool copy_input, bool working_temp) {
    if (copy_input) {
        std::vector<uint8_t> picture;
        if (read_whole_file(input, picture) != 0) return fail("damaged", input, "cannot read the picture", 4);
        if (output.empty() || write_file_atomic(output, picture) != 0)
            return fail("cannot-write", output, "cannot write the output", 5);
    } else {
        write_output(output, "png");
    }
    if (working_temp) remove_file(own_temp_path(output));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    write_start_stamp();
    // UTF-8 names on every system.
    const std::vector<std::string> args = program_arguments(argc, argv);
    const std::string input = arg_after(args, "-i"), output = arg_after(args, "-o");
    note_run(args);
    bool write_at_end = true, copy_input = false, working_temp = false;
    for (const std::string& line : orders_for(input)) {
        std::string word = line.substr(0, line.find(' '));
        std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        if (word == "progress") {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        } else if (word == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(rest.c_str())));
        } else if (word == "steps") {
            const int steps = std::atoi(rest.c_str());
            const int apart = std::atoi(rest.substr(rest.find(' ') + 1).c_str());
            for (int i = 0; i < steps; ++i) {
                std::printf("progress %d %d\n", i, steps);
                std::fflush(stdout);
                std::this_thread::sleep_for(std::chrono::milliseconds(apart));
            }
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
            write_output(own_temp_path(output), "half a picture");
        } else if (word == "working-temp") {
            write_output(own_temp_path(output), "partial");
            working_temp = true;
        } else if (word == "copy-input") {
            copy_input = true;
        } else if (word == "note-arguments") {
            if (note_arguments(args) != 0) return 3;
        } else if (word == "no-output") {
            write_at_end = false;
        } else if (word == "exit") {
            // Base 0 takes "0xE06D7363" too: a status with the high bit set, as Windows programs end with.
            return static_cast<int>(std::strtoul(rest.c_str(), nullptr, 0));
        } else if (word == "crash") {
            crash(rest);
        } else if (word == "fail-on-output") {
            std::fprintf(stderr, "failure: cannot-write\nmirelo-converter: %s: %s\n", output.c_str(), rest.c_str());
            return 1;
        } else if (word == "fail") {
            std::string kind = rest.substr(0, rest.find(' '));
            std::string why = rest.size() > kind.size() ? rest.substr(kind.size() + 1) : "";
            return fail(kind.c_str(), input, why, 1);
        } else if (word == "output-copy") {
            const std::string copy = numbered_copy_path(output, std::atoi(rest.c_str()));
            write_output(copy, "png");
            remove_file(own_temp_path(output));  // it became the copy
            std::fprintf(stderr,
                         "mirelo-converter: %s: a file appeared at this name while the picture was made; it is "
                         "kept, and the result is %s\n%s%s\n",
                         output.c_str(), copy.c_str(), output_copy_line, rest.c_str());
            return 0;
        } else if (word == "raise") {
            std::signal(std::atoi(rest.c_str()), SIG_DFL);
            std::raise(std::atoi(rest.c_str()));
        }
    }
    return write_at_end ? finish(input, output, copy_input, working_temp) : 0;
}
