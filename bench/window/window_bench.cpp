// Measures a windowed program under an X server: launch to first frame, idle CPU over 10 s, resident memory.
// Usage: window_bench <name> <start dir> <probe: content|any> <launches> <program> [argument]
// The probe watches a point in the header band of the centred window: "content" waits for the program's blue
// header, "any" for anything but the black root window (the bare window's first paint).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

pid_t launch(const char* start_dir, const char* program, const char* argument) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(start_dir) != 0) _exit(126);
        execl(program, program, argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool probe_shows(Display* display, bool want_content) {
    Screen* screen = DefaultScreenOfDisplay(display);
    int cx = WidthOfScreen(screen) / 2, cy = HeightOfScreen(screen) / 2;
    XImage* image = XGetImage(display, RootWindowOfScreen(screen), cx + 100, cy - 104, 8, 8, AllPlanes, ZPixmap);
    if (!image) return false;
    bool seen = false;
    for (int y = 0; y < 8 && !seen; y++) {
        for (int x = 0; x < 8 && !seen; x++) {
            unsigned long p = XGetPixel(image, x, y);
            int r = (p >> 16) & 0xFF, b = p & 0xFF;
            seen = want_content ? (b >= r + 40 && b >= 80) : (p & 0xFFFFFF) != 0;
        }
    }
    XDestroyImage(image);
    return seen;
}

long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < all.size()) {
        size_t end = all.find(' ', at);
        fields.push_back(all.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (fields.size() < 13) return -1;
    return std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());  // utime, stime
}

long resident_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <name> <start dir> <content|any> <launches> <program> [argument]\n", argv[0]);
        return 2;
    }
    const char* name = argv[1];
    const char* start_dir = argv[2];
    bool want_content = std::strcmp(argv[3], "content") == 0;
    int launches = std::max(1, std::atoi(argv[4]));
    const char* program = argv[5];
    const char* argument = argc > 6 ? argv[6] : nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_bench: cannot open the display\n");
        return 1;
    }

    std::vector<double> first_frame_ms;
    for (int i = 0; i < launches; i++) {
        if (probe_shows(display, want_content)) {
            std::fprintf(stderr, "window_bench: the probe point is not clear before launch\n");
            return 1;
        }
        Clock::time_point start = Clock::now();
        pid_t pid = launch(start_dir, program, argument);
        bool shown = false;
        while (Clock::now() - start < std::chrono::seconds(20)) {
            if ((shown = probe_shows(display, want_content))) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        stop(pid);
        if (!shown) {
            std::fprintf(stderr, "window_bench: %s never showed its first frame\n", name);
            return 1;
        }
        first_frame_ms.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::sort(first_frame_ms.begin(), first_frame_ms.end());

    pid_t pid = launch(start_dir, program, argument);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    long rss = resident_kib(pid);
    long before = cpu_ticks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    long after = cpu_ticks(pid);
    stop(pid);
    double idle_share = 100.0 * (after - before) / (10.0 * sysconf(_SC_CLK_TCK));

    std::printf("%-22s first frame: median %.0f ms (min %.0f, max %.0f, %d launches)\n", name,
                first_frame_ms[first_frame_ms.size() / 2], first_frame_ms.front(), first_frame_ms.back(), launches);
    std::printf("%-22s idle CPU over 10 s: %.1f %% of one core\n", name, idle_share);
    std::printf("%-22s resident memory: %.1f MiB\n", name, rss / 1024.0);
    XCloseDisplay(display);
    return 0;
}
