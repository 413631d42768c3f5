// A stand-in up-scaler for the Windows program's window tests: it notes every argument it was given, in hex of its
// UTF-8 bytes so that no code page or line end can change them, and finishes the job as the real one does by
// writing the output file (a copy of the input picture).
// Each run appends to "received_arguments" in its working directory: one line an argument, then the line "end".
// When it cannot do the job it fails as the real one does: the kind of failure on its own line, then its message.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/files.h"

namespace {

std::string hex_of(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char ch : bytes) {
        hex += digits[ch >> 4];
        hex += digits[ch & 15];
    }
    return hex;
}

std::string argument_after(const std::vector<std::string>& args, const char* option) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) return args[i + 1];
    return "";
}

int append_line(std::FILE* file, const std::string& line) {
    return std::fputs((line + "\n").c_str(), file) < 0 ? -1 : 0;
}

int fail(const char* kind, const std::string& path, const char* why, int status) {
    std::fprintf(stderr, "failure: %s\nmirelo-converter: %s: %s\n", kind, path.c_str(), why);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // On Windows read again from GetCommandLineW through CommandLineToArgvW, as UTF-8.
    const std::vector<std::string> args = program_arguments(argc, argv);
    std::FILE* record = open_file("received_arguments", "ab");
    if (record == nullptr) return 3;
    int written = 0;
    for (const std::string& arg : args) written |= append_line(record, hex_of(arg));
    written |= append_line(record, "end");
    if (std::fclose(record) != 0 || written != 0) return 3;

    std::vector<uint8_t> picture;
    const std::string input = argument_after(args, "-i");
    if (read_whole_file(input, picture) != 0) return fail("damaged", input, "cannot read the picture", 4);
    std::string output = argument_after(args, "-o");
    if (output.empty() || write_file_atomic(output, picture) != 0)
        return fail("cannot-write", output, "cannot write the output", 5);
    return 0;
}
