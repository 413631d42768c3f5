// Where the program's start-up goes: the shell's start-up steps, in its order, timed in fresh processes.
// Usage: startup_breakdown <start dir> [launches]   (needs a display; run.sh gives it a private Xvfb)
// Each launch re-executes this program, so loading the libraries counts as it does for the program itself.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/current_settings.h"
#include "app/menu.h"
#include "app/progress_panel.h"
#include "app/status.h"
#include "app/texts.h"
#include "bini/store.h"
#include "platform/kit.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times the program's start-up by running this binary again as its own child and splitting the
// time between nine clock readings. launch_once takes the first reading, then forks and executes
// the child, whose run_steps does the start-up work and prints the readings into a pipe once it is
// done. launch_once turns them into milliseconds, and main collects them over the launches and
// prints medians. Readings of the two processes can be subtracted because steady_clock on Linux is
// one monotonic clock for the whole machine.
constexpr int step_count = 8;
// Name i labels the time from marks[i] to marks[i + 1], so the order must follow run_steps.
const char* const step_names[step_count] = {
    "exec, libraries, static start",   "settings store (option.bini)",    "kit_init: Qt start, window made",
    "background picture (spldat)",     "fonts (two handles of the file)", "menu bar, seven menus",
    "first frame drawn, window shown", "events after the first frame",
};

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The child: the shell's start-up, step by step, each step's end written to fd 1 as nanoseconds.
int run_steps(int64_t launched_ns) {
    // Eight steps need nine marks. marks[0] is the parent's reading from before the fork, so the
    // first step covers fork, exec and library loading.
    int64_t marks[step_count + 1];
    marks[0] = launched_ns;
    marks[1] = now_ns();

    settings_handle = store_open();
    for (const char* key : {"noise", "size", "output", "core", "caution", "eng"})
        option_set_int(key, option_get_int(key, 0));
    marks[2] = now_ns();

    set_window_icon(kit_program_icon);
    set_window_title(txt_window_title.en);
    set_graph_mode(512, 320, 32, 60);
    // Leaves without printing, so the parent finds no marks and reports a failed launch.
    if (kit_init() != 0) return 1;
    marks[3] = now_ns();

    int background = load_image("spldat", 0);
    panel_japanese = derive_image(0, 0, 512, 320, background);
    panel_english = derive_image(0, 320, 512, 320, background);
    marks[4] = now_ns();

    status_font = load_font_data("font", 2);
    set_font_spacing(-2, status_font);
    progress_font = load_font_data("font", 1);
    set_font_size(16, progress_font);
    marks[5] = now_ns();

    build_menu(conversion_settings.eng);
    marks[6] = now_ns();

    pump_messages();
    draw_status();
    draw_progress(ProgressView{}, conversion_settings.eng);
    present();
    marks[7] = now_ns();

    pump_messages();
    marks[8] = now_ns();

    // Printed after the last mark, so that the output itself is counted in no step.
    for (int64_t mark : marks) std::printf("%lld\n", static_cast<long long>(mark));
    std::fflush(stdout);
    kit_end();
    store_close(settings_handle);
    return 0;
}

bool launch_once(const char* self, const char* start_dir, std::vector<double>& step_ms) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    std::string launched = std::to_string(now_ns());
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], 1);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        // _exit skips the exit handlers and unflushed stdio buffers copied from the parent.
        if (chdir(start_dir) != 0) _exit(126);
        execl(self, self, "--child", launched.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent holds a write end open, read never sees the end of the pipe and the loop
    // below would hang.
    close(pipe_fds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<long long> marks;
    for (const char* at = out.c_str(); *at;) {
        char* end = nullptr;
        marks.push_back(std::strtoll(at, &end, 10));
        if (end == at) break;
        at = end;
        while (*at == '\n') at++;
    }
    if (marks.size() != step_count + 1) return false;
    // Marks of 1000000 and 3500000 ns give a step of 2.5 ms.
    for (int i = 0; i < step_count; i++) step_ms.push_back((marks[i + 1] - marks[i]) / 1e6);
    // The whole span goes in as a ninth value, because the median of the totals need not equal the
    // sum of the steps' medians.
    step_ms.push_back((marks[step_count] - marks[0]) / 1e6);
    return true;
}

// Sorts its own copy. Needs at least one value; of four it takes the third smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return run_steps(std::atoll(argv[2]));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <start dir> [launches]\n", argv[0]);
        return 2;
    }
    // Text that is not a number counts as 0 and is raised to 1, so median never gets an empty
    // list.
    int launches = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    std::vector<std::vector<double>> per_step(step_count + 1);
    for (int i = 0; i < launches; i++) {
        std::vector<double> step_ms;
        if (!launch_once("/proc/self/exe", argv[1], step_ms)) {
            std::fprintf(stderr, "startup_breakdown: a launch failed\n");
            return 1;
        }
        for (int s = 0; s <= step_count; s++) per_step[s].push_back(step_ms[s]);
    }
    std::printf("start-up step (median of %d launches)      ms\n", launches);
    for (int s = 0; s < step_count; s++) std::printf("  %-38s %6.1f\n", step_names[s], median(per_step[s]));
    std::printf("  %-38s %6.1f\n", "total to the first frame's events", median(per_step[step_count]));
    return 0;
}
