// A trivial stand-in for the up-scaler: notes when it started, writes the -o file, ends.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // CLOCK_MONOTONIC is one clock for the whole machine, so the caller can subtract its own reading.
    if (const char* stamp = std::getenv("MIRELO_BENCH_STAMP")) {
        if (FILE* f = std::fopen(stamp, "w")) {
            std::fprintf(f, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fclose(f);
        }
    }
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-o") != 0) continue;
        int fd = open(argv[i + 1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return 1;
        ssize_t n = write(fd, "png", 3);
        close(fd);
        return n == 3 ? 0 : 1;
    }
    return 2;
}
