// A child for the Windows platform tests. argv[1] says what to do; it answers on standard error, one value per
// line in hex of its UTF-8 bytes, so that no code page or line-end translation can change what it reports.
//   echo ARG...        each argument as the C runtime's parser gave it
//   progress N MS      "progress i N" lines MS milliseconds apart
//   partial FILE       writes FILE, says "progress 1 2", sleeps a minute
//   sleep              sleeps a minute
//   orphan PIDFILE     starts "sleep" as its own watched child, writes that child's id to PIDFILE, then ends at once
//                      without releasing it (as a crashed front end would)
//   start-dir          where its files are: its own folder's, the working directory, a start directory that could
//                      not be made or entered and why (an errno value)
//   cwd | stdin | exit N
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/services.h"
#include "common/wide_text_win32.h"

namespace {

void say(const std::string& value) {
    static const char hex[] = "0123456789abcdef";
    std::string line;
    for (unsigned char ch : value) {
        line += hex[ch >> 4];
        line += hex[ch & 15];
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void write_file(const std::wstring& path, const std::string& bytes) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::wstring own_path() {
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return std::wstring(path, n);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(wide_to_utf8(argv[i]));
    if (args.empty()) return 2;
    const std::string& what = args[0];
    if (what == "echo") {
        for (size_t i = 1; i < args.size(); ++i) say(args[i]);
    } else if (what == "progress" && args.size() == 3) {
        int n = std::stoi(args[1]), pause = std::stoi(args[2]);
        for (int i = 1; i <= n; ++i) {
            std::printf("progress %d %d\n", i, n);
            std::fflush(stdout);
            if (i < n) Sleep(static_cast<DWORD>(pause));
        }
    } else if (what == "partial" && args.size() == 2) {
        write_file(argv[2], "partial");
        std::printf("progress 1 2\n");
        std::fflush(stdout);
        Sleep(60000);
    } else if (what == "sleep") {
        Sleep(60000);
    } else if (what == "orphan" && args.size() == 2) {
        int error = 0;
        ChildProcess* child = child_start(wide_to_utf8(own_path()), {"sleep"}, "", &error);
        if (child == nullptr) return 3;
        std::string pid = std::to_string(child_process_id(child));
        write_file(argv[2], pid);
        ExitProcess(0);  // no clean-up: the job object alone must end the child
    } else if (what == "cwd") {
        say(start_directory());
    } else if (what == "stdin") {
        char buf[16];
        size_t n = std::fread(buf, 1, sizeof buf, stdin);
        say(n == 0 && std::feof(stdin) ? "eof" : "data");
    } else if (what == "start-dir") {
        StartPlace place = enter_start_directory();
        say(place.program_dir);
        say(start_directory());
        say(place.failed_dir);
        say(std::to_string(place.error));
    } else if (what == "exit" && args.size() == 2) {
        return std::stoi(args[1]);
    } else {
        return 2;
    }
    return 0;
}
