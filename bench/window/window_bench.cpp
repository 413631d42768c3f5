// Measures a windowed program under an X server: launch to first frame (and the processor time the program
// spent on it, which a loaded machine disturbs far less), idle CPU over 10 s, resident memory.
// Usage: window_bench <start dir> <rounds> <name|probe|program[|argument]>...   (probe: content or any)
// The probe watches a point in the header band of the centred window: "content" waits for the program's blue
// header, "any" for anything but the black root window (the bare window's first paint). Ratios are to the
// first program named.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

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

// Processor time of all the program's threads so far, in milliseconds (the scheduler's own nanosecond count).
double cpu_ms(pid_t pid) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    double ns = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
        double on_cpu = 0;
        if (in >> on_cpu) ns += on_cpu;
    }
    closedir(dir);
    return ns / 1e6;
}

long resident_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// One program to measure: "name|content or any|program[|argument]".
struct Subject {
    std::string name;
    bool want_content = false;
    std::string program;
    std::string argument;
    std::vector<double> first_frame_ms;
    std::vector<double> first_frame_cpu_ms;
};

bool parse_subject(const char* text, Subject& subject) {
    std::vector<std::string> parts;
    std::string all = text;
    for (size_t at = 0;;) {
        size_t bar = all.find('|', at);
        parts.push_back(all.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    if (parts.size() < 3 || parts.size() > 4 || (parts[1] != "content" && parts[1] != "any")) return false;
    subject.name = parts[0];
    subject.want_content = parts[1] == "content";
    subject.program = parts[2];
    if (parts.size() == 4) subject.argument = parts[3];
    return true;
}

pid_t launch(const char* start_dir, const Subject& s) {
    return launch(start_dir, s.program.c_str(), s.argument.empty() ? nullptr : s.argument.c_str());
}

// One launch to its first frame: false when the frame never came.
bool measure_launch(Display* display, const char* start_dir, Subject& s) {
    if (probe_shows(display, s.want_content)) {
        std::fprintf(stderr, "window_bench: the probe point is not clear before launch\n");
        return false;
    }
    Clock::time_point start = Clock::now();
    pid_t pid = launch(start_dir, s);
    bool shown = false;
    while (Clock::now() - start < std::chrono::seconds(20)) {
        if ((shown = probe_shows(display, s.want_content))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    double cpu = cpu_ms(pid);
    stop(pid);
    if (!shown) {
        std::fprintf(stderr, "window_bench: %s never showed its first frame\n", s.name.c_str());
        return false;
    }
    s.first_frame_ms.push_back(ms);
    s.first_frame_cpu_ms.push_back(cpu);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report_idle(const char* start_dir, const Subject& s) {
    pid_t pid = launch(start_dir, s);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    long rss = resident_kib(pid);
    long before = cpu_ticks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    long after = cpu_ticks(pid);
    stop(pid);
    double idle_share = 100.0 * (after - before) / (10.0 * sysconf(_SC_CLK_TCK));
    std::printf("%-22s idle CPU over 10 s: %.1f %% of one core\n", s.name.c_str(), idle_share);
    std::printf("%-22s resident memory: %.1f MiB\n", s.name.c_str(), rss / 1024.0);
}

}  // namespace

// The programs are launched in turn, one launch of each per round, so that a change in the machine's load
// falls on all of them alike; medians over the rounds.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <start dir> <rounds> <name|content or any|program[|argument]>...\n", argv[0]);
        return 2;
    }
    const char* start_dir = argv[1];
    int rounds = std::max(1, std::atoi(argv[2]));
    std::vector<Subject> subjects(argc - 3);
    for (int i = 3; i < argc; i++) {
        if (!parse_subject(argv[i], subjects[i - 3])) {
            std::fprintf(stderr, "window_bench: not a program to measure: %s\n", argv[i]);
            return 2;
        }
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_bench: cannot open the display\n");
        return 1;
    }
    for (int round = 0; round < rounds; round++) {
        for (Subject& s : subjects) {
            if (!measure_launch(display, start_dir, s)) return 1;
        }
    }
    std::printf("launch to first frame, median of %d launches each, taken in turn:\n", rounds);
    double yardstick = 0;
    for (const Subject& s : subjects) {
        double wall = median_of(s.first_frame_ms), cpu = median_of(s.first_frame_cpu_ms);
        if (yardstick == 0) yardstick = wall;
        std::printf("%-22s %5.0f ms (min %.0f, max %.0f), %.2fx the first; processor time %.0f ms\n", s.name.c_str(),
                    wall, *std::min_element(s.first_frame_ms.begin(), s.first_frame_ms.end()),
                    *std::max_element(s.first_frame_ms.begin(), s.first_frame_ms.end()), wall / yardstick, cpu);
    }
    for (const Subject& s : subjects) report_idle(start_dir, s);
    XCloseDisplay(display);
    return 0;
}
