// Helpers shared by the up-scaler's tests: scratch folders, small generated images, running the program.
#include "test_support/upscaler/test_images.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <opencv2/imgproc.hpp>

// Gives tests scratch folders, file helpers, generated pictures, an image distance and ways to
// start the program. The run helpers share one path: argv_of() builds the argument array,
// spawn_to_files() starts the child with its output sent to files, and run_program() waits, reads
// those files back and removes their folder. The start helpers return a process id at once,
// leaving the caller to wait for the child. Programs are started directly with this process's
// environment, never through a shell, so arguments need no quoting.
extern char** environ;

// An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so it needs a writable,
// zero-terminated copy of the name. Each call makes a new folder, which the caller removes with
// remove_tree().
std::string make_scratch_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/upscaler_test.XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) std::abort();
    return buf.data();
}

// Deletes depth first, since rmdir only takes empty folders. lstat keeps a symbolic link from
// being followed: the link goes, its target stays. A path that does not exist is ignored.
void remove_tree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        for (const std::string& name : list_dir(path)) remove_tree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Names come in the order the system returns them, unsorted. Leaving out "." and ".." also keeps
// remove_tree() from recursing without end. A folder that cannot be opened gives an empty list.
std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    return names;
}

// A missing file gives an empty vector, just as an empty file does. The stream-buffer iterator
// keeps whitespace bytes, which a formatted one would skip.
std::vector<unsigned char> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Depends only on the size, so the same call gives the same picture. Smooth gradients carry a sine
// texture of up to 18 levels in blue, half that in green and 0.3 of it in red; shapes with hard
// edges are drawn on top.
cv::Mat photo_like(int width, int height) {
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double texture = 18.0 * std::sin(x * 0.9 + std::sin(y * 0.45) * 2.0) * std::cos(y * 0.7);
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(60 + 120 * u + texture),
                                              cv::saturate_cast<uchar>(90 + 100 * v * u + texture * 0.5),
                                              cv::saturate_cast<uchar>(200 - 140 * v + texture * 0.3));
        }
    cv::rectangle(m, cv::Rect(width / 5, height / 4, width / 3, height / 3), cv::Scalar(20, 30, 240), cv::FILLED);
    cv::circle(m, cv::Point(width * 2 / 3, height * 2 / 3), std::min(width, height) / 6, cv::Scalar(250, 250, 250),
               cv::FILLED);
    cv::line(m, cv::Point(0, height - 3), cv::Point(width - 1, 2), cv::Scalar(0, 0, 0), 1);
    return m;
}

// Unlike photo_like(), it has no texture and its outlines are antialiased. The gradients stay
// within a byte without clamping: blue falls from 200 to no lower than 101, and red rises from 120
// to at most 219.
cv::Mat illustration_like(int width, int height) {
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(200 - y * 100 / height), 180, uchar(120 + x * 100 / width));
    const cv::Point centre(width / 3, height / 2);
    cv::circle(m, centre, height / 4, cv::Scalar(60, 140, 240), cv::FILLED, cv::LINE_AA);
    cv::circle(m, centre, height / 4, cv::Scalar(20, 20, 20), 2, cv::LINE_AA);
    const cv::Rect box(width / 2, height / 5, width / 3, height / 2);
    cv::rectangle(m, box, cv::Scalar(240, 240, 250), cv::FILLED);
    cv::rectangle(m, box, cv::Scalar(10, 10, 10), 2, cv::LINE_AA);
    cv::line(m, cv::Point(0, height - 5), cv::Point(width - 1, 5), cv::Scalar(30, 30, 30), 1, cv::LINE_AA);
    return m;
}

double mean_squared_error(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat fa, fb, diff;
    // Converted to double first, because subtracting 8-bit images clamps at zero: 10 - 20 would
    // count as no difference. Both images need the same size and channel count, at most four
    // channels.
    a.convertTo(fa, CV_64F);
    b.convertTo(fb, CV_64F);
    cv::subtract(fa, fb, diff);
    diff = diff.mul(diff);
    const cv::Scalar s = cv::mean(diff);
    double sum = 0.0;
    for (int c = 0; c < a.channels(); ++c) sum += s[c];
    return sum / a.channels();
}

// "2x, grey" becomes "2x__grey". Descriptions that differ only in punctuation give the same name.
// The cast matters because isalnum is undefined for negative char values.
std::string test_name(const std::string& description) {
    std::string name;
    for (const char c : description) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// exe and its args as posix_spawn takes them; the pointers point into *all, which the caller keeps.
static std::vector<char*> argv_of(const std::string& exe, const std::vector<std::string>& args,
                                  std::vector<std::string>* all) {
    *all = {exe};
    all->insert(all->end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once all is full, since growing it later could move the strings and
    // leave them dangling.
    for (std::string& a : *all) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Starts exe with args (no shell), its stdout and stderr written to the two files; -1 when it cannot start.
static pid_t spawn_to_files(const std::string& exe, const std::vector<std::string>& args, const std::string& out_path,
                            const std::string& err_path) {
    // Has to live until posix_spawn returns, because argv points into these strings.
    std::vector<std::string> all;
    std::vector<char*> argv = argv_of(exe, args, &all);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn returns an error number and leaves pid unspecified on failure, hence the reset
    // to -1.
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Returns the exit code, or 128 plus the signal number for a killed child, so SIGKILL gives 137;
// -1 means it could not be started or waited for. Output goes to files, so a child that prints a
// lot cannot block on a full pipe.
int run_program(const std::string& exe, const std::vector<std::string>& args, std::string* out, std::string* err,
                long* peak_kb) {
    const std::string dir = make_scratch_dir();
    const std::string out_path = dir + "/stdout", err_path = dir + "/stderr";
    int status = -1;
    struct rusage usage = {};
    const pid_t pid = spawn_to_files(exe, args, out_path, err_path);
    // wait4 reports the resource use of this one child, not the total of all children. On Linux
    // ru_maxrss is in kilobytes.
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid)
        status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (peak_kb != nullptr) *peak_kb = usage.ru_maxrss;
    const std::vector<unsigned char> o = read_bytes(out_path), e = read_bytes(err_path);
    *out = std::string(o.begin(), o.end());
    *err = std::string(e.begin(), e.end());
    remove_tree(dir);
    return status;
}

int run_upscaler_exe(const std::vector<std::string>& args, std::string* out, std::string* err) {
    const char* other = std::getenv("MIRELO_TEST_UPSCALER");
    const char* runner = std::getenv("MIRELO_TEST_RUNNER");
    // Both variables must be set to switch programs; the runner then gets the other program as its
    // first argument, ahead of args.
    if (other == nullptr || runner == nullptr) return run_program(UPSCALER_EXE, args, out, err, nullptr);
    std::vector<std::string> with_program = {other};
    with_program.insert(with_program.end(), args.begin(), args.end());
    return run_program(runner, with_program, out, err, nullptr);
}

// Returns without waiting: the process id, which the caller must reap, or -1.
int start_upscaler_exe(const std::vector<std::string>& args) {
    return spawn_to_files(UPSCALER_EXE, args, "/dev/null", "/dev/null");
}

int start_upscaler_exe_into_closed_pipe(const std::vector<std::string>& args) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    // Closed before the spawn so that the child does not inherit a read end. If it did, the pipe
    // would still have a reader and writes would not fail.
    close(ends[0]);
    std::vector<std::string> all;
    std::vector<char*> argv = argv_of(UPSCALER_EXE, args, &all);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    // The child gets the signals' default actions, whatever the test runner set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all_signals;
    sigemptyset(&all_signals);
    sigaddset(&all_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);
    // The signal set has no effect without this flag. An ignored SIGPIPE is inherited across exec,
    // and the child's writes would then return an error where the default action ends it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (posix_spawn(&pid, UPSCALER_EXE, &actions, &attributes, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The child holds its own copies by now, so the parent drops its write end.
    close(ends[1]);
    return pid;
}
