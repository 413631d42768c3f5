// Up-scaler quality on a list of pictures, speed and peak memory, beside the usual yardsticks.
//
// Quality (PSNR against the original, per picture and averaged per group):
//   x2            area-halved, then enlarged: OpenCV's Lanczos, --method lanczos's resampler, the networks
//   level 1 q75   the quality-75 JPEG itself, --method lanczos's non-local means, the networks
//   level 2 q50   the same for quality 50
//   noise_scale 1 area-halved, JPEG quality 75, then enlarged x2: OpenCV's Lanczos of the JPEG,
//                 --method lanczos, the networks
// Speed: a 960x540 picture (the first of the list, else a generated one) enlarged to 1920x1080
// file to file, -j 2, best of three, beside ImageMagick's Lanczos; peak resident memory of the
// child from getrusage. --big adds a 100-megapixel x2 run for time and peak memory; --no-speed
// leaves the speed rows out and --tasks x2,l1,l2,ns picks the quality tables.
// Thin pictures (--strips, or --strips-only without the rest): 3x40000, 40000x3, 40x20000 and
// 20000x40 enlarged x2 by the networks, best of two. --exe PATH times another build of the
// up-scaler (an older one, for before and after figures).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

// posix_spawn takes the environment as an argument; run passes this one so that a child sees the
// same variables as the bench.
extern char** environ;

namespace {

const char* const imagemagick = "/usr/bin/convert";
// The default number of tries in best_time, also printed in the heading of the speed table.
const int repeats = 3;

// The steady clock does not jump when the system time is changed. Its starting point is arbitrary,
// so only the difference of two readings means anything.
double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs argv (no shell), output to /dev/null. Returns the exit status; *peak_mb gets the child's
// peak resident memory.
int run(const std::vector<std::string>& args, double* peak_mb = nullptr) {
    // posix_spawn wants pointers to writable characters, so the arguments are copied first. The
    // pointers stay valid because the copy is not changed after they are taken.
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams of the child are dropped, which keeps its messages out of the printed
    // tables.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = -1;
    struct rusage usage = {};
    // wait4 reports the usage of this one child, where getrusage for all children would keep the
    // largest peak seen so far. posix_spawn does not search PATH, so argv[0] must be a path. A
    // failed start or a child ended by a signal gives -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
        wait4(pid, &status, 0, &usage) == pid)
        status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    // Linux reports ru_maxrss in kilobytes, so 204800 becomes 200 MB. If the child could not be
    // started, this is 0.
    if (peak_mb != nullptr) *peak_mb = usage.ru_maxrss / 1024.0;
    return status;
}

// The up-scaler timed and scored: this build's, unless --exe names another.
std::string upscaler_exe = UPSCALER_EXE;

// mode carries -m and the options that belong to it; they follow the fixed arguments. Two threads
// are used here as in the speed rows.
int ours(const std::string& in, const std::string& out, const std::vector<std::string>& mode, const char* method) {
    std::vector<std::string> args = {upscaler_exe, "-i", in, "-o", out, "-j", "2", "--method", method};
    args.insert(args.end(), mode.begin(), mode.end());
    return run(args);
}

// imread gives an empty picture when the file can't be read, so its size differs from the
// original's and the score is 0.0. The size test also has to come first because cv::PSNR raises an
// error on pictures of different sizes.
double psnr_file(const std::string& path, const cv::Mat& original) {
    const cv::Mat m = cv::imread(path, cv::IMREAD_COLOR);
    return m.size() == original.size() ? cv::PSNR(m, original) : 0.0;
}

// Only the file name counts, not its folder, and the underscore is part of the match:
// photo_lake.png belongs to photo, while photos.png goes to other.
std::string group_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const char* g : {"photo", "art", "icon"})
        if (name.rfind(std::string(g) + "_", 0) == 0) return g;
    return "other";
}

std::string short_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // 34 is the width of the name column in print_table; a longer name would push the figures out
    // of line.
    if (name.size() > 34) name = name.substr(0, 34);
    return name;
}

// One row of figures: the yardstick first, then the others.
struct Row {
    std::string name, group;
    // One figure for each entry of Table::columns, in the same order. print_table takes the gain
    // as the last minus the first, so the networks' figure has to come last.
    std::vector<double> db;
};

// Titles and column names are kept as bare pointers, so they must outlive the table; quality
// passes string literals.
struct Table {
    const char* title;
    std::vector<const char*> columns;
    std::vector<Row> rows;
};

void print_table(const Table& t) {
    std::printf("\n%s (PSNR dB; gain of the networks over the first column)\n", t.title);
    std::printf("  %-34s %-6s", "picture", "group");
    for (const char* c : t.columns) std::printf(" %12s", c);
    std::printf(" %8s\n", "gain");
    // The pointers lead into t.rows, which does not change while the table is printed. The map
    // orders the groups by name, so art comes before photo.
    std::map<std::string, std::vector<const Row*>> groups;
    for (const Row& r : t.rows) {
        std::printf("  %-34s %-6s", r.name.c_str(), r.group.c_str());
        for (double v : r.db) std::printf(" %12.2f", v);
        std::printf(" %+8.2f\n", r.db.back() - r.db.front());
        groups[r.group].push_back(&r);
    }
    for (const auto& g : groups) {
        std::vector<double> mean(t.columns.size(), 0.0);
        double worst = 1e9;
        for (const Row* r : g.second) {
            // Each figure is divided by the group's size as it is added: 30, 32 and 34 dB add up
            // to a mean of 32. Every row needs at least as many figures as there are columns. A
            // group exists only once a row has been put in it, so the divisor is never zero.
            for (size_t i = 0; i < mean.size(); ++i) mean[i] += r->db[i] / g.second.size();
            // The smallest gain in the group, negative when the networks lose to the yardstick on
            // some picture. The first row always replaces the starting 1e9.
            worst = std::min(worst, r->db.back() - r->db.front());
        }
        std::printf("  %-34s %-6s", ("mean of " + std::to_string(g.second.size())).c_str(), g.first.c_str());
        for (double v : mean) std::printf(" %12.2f", v);
        std::printf(" %+8.2f  (worst %+.2f)\n", mean.back() - mean.front(), worst);
    }
}

// The file for the up-scaler and the returned picture for the yardstick come from the same encoded
// bytes, so both sides start from the same JPEG damage.
cv::Mat jpeg_of(const cv::Mat& m, int quality, const std::string& path) {
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", m, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the up-scaler opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return cv::imdecode(bytes, cv::IMREAD_COLOR);
}

// Which tables to make: any of x2, l1, l2, ns (all when empty).
bool wanted(const std::string& tasks, const char* task) {
    // The added commas make whole names match: "x2,l1" becomes ",x2,l1,", which contains ",l1,",
    // while a longer name that merely begins with l1 would not match.
    return tasks.empty() || ("," + tasks + ",").find(std::string(",") + task + ",") != std::string::npos;
}

// Fills the four tables picture by picture and prints them at the end. The working files in dir
// have fixed names that the next step overwrites, so each result must be scored before the
// up-scaler runs again, and two pictures can't be handled at once.
void quality(const std::string& dir, const std::vector<std::string>& files, const std::string& tasks) {
    Table x2{"x2 of the area-halved picture", {"cv Lanczos", "lanczos", "cnn"}, {}};
    Table l1{"noise level 1 on a quality-75 JPEG", {"JPEG", "lanczos NLM", "cnn"}, {}};
    Table l2{"noise level 2 on a quality-50 JPEG", {"JPEG", "lanczos NLM", "cnn"}, {}};
    Table ns{
        "noise_scale level 1 x2 of a quality-75 JPEG of the area-halved picture", {"cv Lanczos", "lanczos", "cnn"}, {}};
    for (const std::string& f : files) {
        cv::Mat original = cv::imread(f, cv::IMREAD_COLOR);
        if (original.empty()) {
            std::fprintf(stderr, "skipped (unreadable): %s\n", f.c_str());
            continue;
        }
        // Clearing the lowest bit makes both sides even: 961x541 is cropped to 960x540. Its half,
        // 480x270, then doubles back to exactly this size; with an odd side the enlarged file
        // would not match and psnr_file would return 0.
        original = original(cv::Rect(0, 0, original.cols & ~1, original.rows & ~1)).clone();
        const std::string name = short_name(f), group = group_of(f);
        cv::Mat half, lanczos;
        // The half-size picture is the input of the x2 table and, after JPEG compression, of the
        // noise_scale table, so it is made whatever tasks are chosen.
        cv::resize(original, half, original.size() / 2, 0, 0, cv::INTER_AREA);
        const std::string half_path = dir + "/half.png";
        cv::imwrite(half_path, half);
        cv::resize(half, lanczos, original.size(), 0, 0, cv::INTER_LANCZOS4);
        const std::vector<std::string> scale = {"-m", "scale", "--scale_ratio", "2.0"};
        if (wanted(tasks, "x2")) {
            ours(half_path, dir + "/lanczos.png", scale, "lanczos");
            ours(half_path, dir + "/cnn.png", scale, "cnn");
            x2.rows.push_back({name,
                               group,
                               {cv::PSNR(lanczos, original), psnr_file(dir + "/lanczos.png", original),
                                psnr_file(dir + "/cnn.png", original)}});
        }
        // Level 1 goes with quality 75 and table l1, level 2 with quality 50 and table l2. The
        // first column scores the JPEG untouched, so the gain shows what noise removal adds.
        for (int level : {1, 2}) {
            if (!wanted(tasks, level == 1 ? "l1" : "l2")) continue;
            const std::string jpeg_path = dir + "/in.jpg";
            const cv::Mat jpeg = jpeg_of(original, level == 1 ? 75 : 50, jpeg_path);
            const std::vector<std::string> noise = {"-m", "noise", "--noise_level", std::to_string(level)};
            ours(jpeg_path, dir + "/lanczos.png", noise, "lanczos");
            ours(jpeg_path, dir + "/cnn.png", noise, "cnn");
            (level == 1 ? l1 : l2)
                .rows.push_back({name,
                                 group,
                                 {cv::PSNR(jpeg, original), psnr_file(dir + "/lanczos.png", original),
                                  psnr_file(dir + "/cnn.png", original)}});
        }
        std::fprintf(stderr, "done: %s\n", f.c_str());
        if (!wanted(tasks, "ns")) continue;
        const std::string small_jpeg = dir + "/half.jpg";
        const cv::Mat jpeg = jpeg_of(half, 75, small_jpeg);
        // Overwriting lanczos is fine here, as the x2 row has already taken its score from it. The
        // yardstick now enlarges the damaged JPEG and not the clean half.
        cv::resize(jpeg, lanczos, original.size(), 0, 0, cv::INTER_LANCZOS4);
        const std::vector<std::string> noise_scale = {"-m",  "noise_scale",   "--scale_ratio",
                                                      "2.0", "--noise_level", "1"};
        ours(small_jpeg, dir + "/lanczos.png", noise_scale, "lanczos");
        ours(small_jpeg, dir + "/cnn.png", noise_scale, "cnn");
        ns.rows.push_back({name,
                           group,
                           {cv::PSNR(lanczos, original), psnr_file(dir + "/lanczos.png", original),
                            psnr_file(dir + "/cnn.png", original)}});
    }
    // A table stays empty when its task was not chosen or no picture could be read; it is then
    // left out, heading included.
    for (const Table* t : {&x2, &l1, &l2, &ns})
        if (!t->rows.empty()) print_table(*t);
}

// Keeps the shortest wall-clock time, since other work on the machine can only lengthen a run;
// starting the process is included. The first failed run ends the tries with -1.0, which no real
// time can be. *peak_mb is overwritten by each try, so it holds the last one's peak.
double best_time(const std::vector<std::string>& args, double* peak_mb, int tries = repeats) {
    double best = 1e30;
    for (int i = 0; i < tries; ++i) {
        const double t0 = now_seconds();
        if (run(args, peak_mb) != 0) return -1.0;
        best = std::min(best, now_seconds() - t0);
    }
    return best;
}

void speed(const std::string& dir, const std::vector<std::string>& files) {
    cv::Mat picture;
    if (!files.empty()) picture = cv::imread(files.front(), cv::IMREAD_COLOR);
    // Reached both without any files and when the first one can't be read. The generated picture
    // is blurred because raw random samples have no smooth areas like those of a photograph.
    if (picture.empty()) {
        picture.create(540, 960, CV_8UC3);
        cv::randu(picture, 0, 255);
        cv::GaussianBlur(picture, picture, cv::Size(0, 0), 3);
    }
    cv::Mat in;
    // Forces the exact size whatever the picture's proportions, so that the output is always the
    // 1920x1080 on which out_mp is based.
    cv::resize(picture, in, cv::Size(960, 540), 0, 0, cv::INTER_AREA);
    const std::string path = dir + "/speed.png";
    cv::imwrite(path, in);
    const double out_mp = 1920.0 * 1080.0 / 1e6;
    std::printf("\nspeed: x2 of 960x540 to 1920x1080, file to file, -j 2, best of %d\n", repeats);
    std::printf("  %-44s %9s %12s %9s %9s\n", "", "seconds", "ms/MP out", "vs IM", "peak MB");
    double im_peak = 0;
    // Without an executable ImageMagick the time is -1.0: its own row then says skipped, and the
    // comparison column of the others shows 0.00x.
    const double im = access(imagemagick, X_OK) == 0 ? best_time({imagemagick, path, "-limit", "thread", "2", "-filter",
                                                                  "Lanczos", "-resize", "200%", dir + "/im.png"},
                                                                 &im_peak)
                                                     : -1.0;
    // Empty args mark the ImageMagick row, whose time and peak were measured above and are not
    // measured again.
    struct Entry {
        const char* label;
        std::vector<std::string> args;
    };
    const std::vector<Entry> entries = {
        {"ImageMagick -filter Lanczos -resize 200%", {}},
        {"mirelo-converter --method lanczos",
         {upscaler_exe, "-i", path, "-m", "scale", "--scale_ratio", "2.0", "-j", "2", "--method", "lanczos", "-o",
          dir + "/lanczos.png"}},
        {"mirelo-converter --method cnn",
         {upscaler_exe, "-i", path, "-m", "scale", "--scale_ratio", "2.0", "-j", "2", "-o", dir + "/cnn.png"}},
        {"mirelo-converter noise_scale level 2 (cnn)",
         {upscaler_exe, "-i", path, "-m", "noise_scale", "--scale_ratio", "2.0", "--noise_level", "2", "-j", "2", "-o",
          dir + "/ns.png"}},
    };
    for (const Entry& e : entries) {
        // Starts with ImageMagick's peak, which is right for its row; for the others best_time
        // replaces it.
        double peak = im_peak;
        const double t = e.args.empty() ? im : best_time(e.args, &peak);
        if (t < 0) {
            std::printf("  %-44s %9s\n", e.label, "skipped");
            continue;
        }
        // The output is 2.0736 megapixels, so a run of 1 s shows as 482 ms/MP. In the comparison
        // column, a value below 1 means faster than ImageMagick.
        std::printf("  %-44s %9.3f %12.0f %8.2fx %9.0f\n", e.label, t, 1000.0 * t / out_mp, im > 0 ? t / im : 0.0,
                    peak);
    }
}

// Photograph-like noise of width x height: random samples, blurred.
cv::Mat blurred_noise(int width, int height, double sigma) {
    // cv::Mat takes rows before columns, so height comes first here, the reverse of cv::Size.
    cv::Mat m(height, width, CV_8UC3);
    cv::randu(m, 0, 255);
    // The size 0x0 tells OpenCV to work out the kernel from sigma.
    cv::GaussianBlur(m, m, cv::Size(0, 0), sigma);
    return m;
}

void strips(const std::string& dir) {
    struct Strip {
        int width, height;
    };
    const Strip sizes[] = {{3, 40000}, {40000, 3}, {40, 20000}, {20000, 40}};
    std::printf("\nthin pictures: x2 by the networks, file to file, -j 2, best of 2\n");
    std::printf("  %-14s %9s %9s\n", "input", "scale", "ns lvl1");
    for (const Strip& s : sizes) {
        const std::string path = dir + "/strip.png";
        // Each shape replaces the previous input file, and both modes write to one output file, so
        // the runs have to follow one another.
        cv::imwrite(path, blurred_noise(s.width, s.height, 1.5));
        const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
        double peak = 0;
        const double scale = best_time(
            {upscaler_exe, "-i", path, "-m", "scale", "--scale_ratio", "2.0", "-j", "2", "-o", dir + "/strip2.png"},
            &peak, 2);
        const double noise_scale = best_time({upscaler_exe, "-i", path, "-m", "noise_scale", "--noise_level", "1",
                                              "--scale_ratio", "2.0", "-j", "2", "-o", dir + "/strip2.png"},
                                             &peak, 2);
        std::printf("  %-14s %8.2fs %8.2fs\n", size.c_str(), scale, noise_scale);
    }
}

void big_run(const std::string& dir) {
    const int width = 12288, height = 8192;  // 100.7 megapixels
    // One 1024x1024 tile is blurred and then repeated 12 times across and 8 times down, which
    // saves filtering 100 megapixels. Both sides must stay multiples of 1024, or the division
    // below would cut the picture short.
    cv::Mat tile(1024, 1024, CV_8UC3);
    cv::randu(tile, 0, 255);
    cv::GaussianBlur(tile, tile, cv::Size(0, 0), 2);
    cv::Mat huge;
    cv::repeat(tile, height / 1024, width / 1024, huge);
    const std::string path = dir + "/huge.png";
    cv::imwrite(path, huge);
    // Gives back about 302 MB (12288 x 8192 x 3 bytes) before the children run, leaving that
    // memory to them.
    huge.release();
    std::printf("\n100 megapixels: x2 of %dx%d to %dx%d, -j 2\n", width, height, width * 2, height * 2);
    for (const char* method : {"lanczos", "cnn"}) {
        double peak = 0;
        const double t0 = now_seconds();
        // Each method runs once, not best of several. A failed run still prints its time and peak,
        // marked FAILED.
        const int status = run({upscaler_exe, "-i", path, "-m", "scale", "--scale_ratio", "2.0", "-j", "2", "--method",
                                method, "-o", dir + "/huge2.png"},
                               &peak);
        std::printf("  %-44s %9.1f s %9.0f MB peak%s\n", method, now_seconds() - t0, peak,
                    status == 0 ? "" : "  FAILED");
        // The result has 24576x16384 pixels, so it is deleted after each method to keep two of
        // them from filling the disk.
        unlink((dir + "/huge2.png").c_str());
    }
    unlink(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    bool big = false, no_speed = false, thin = false;
    std::string tasks;
    std::vector<std::string> files;
    // An option with a value is recognised only when another argument follows it. Parsing finishes
    // before any measurement, as --exe changes upscaler_exe, which all of them use.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--big") == 0) {
            big = true;
        } else if (std::strcmp(argv[i], "--no-speed") == 0) {
            no_speed = true;
        } else if (std::strcmp(argv[i], "--strips") == 0) {
            thin = true;
        } else if (std::strcmp(argv[i], "--strips-only") == 0) {
            thin = no_speed = true;
        } else if (std::strcmp(argv[i], "--exe") == 0 && i + 1 < argc) {
            upscaler_exe = argv[++i];
        } else if (std::strcmp(argv[i], "--tasks") == 0 && i + 1 < argc) {
            tasks = argv[++i];
        } else if (std::strcmp(argv[i], "--list") == 0 && i + 1 < argc) {
            // One path per line, empty lines passed over. The paths join those given directly, in
            // the order of the arguments; the first of them all is the picture that speed uses.
            std::ifstream list(argv[++i]);
            for (std::string line; std::getline(list, line);)
                if (!line.empty()) files.push_back(line);
        } else {
            files.push_back(argv[i]);
        }
    }
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir_template[] = "/tmp/upscaler_bench.XXXXXX";
    if (mkdtemp(dir_template) == nullptr) return 1;
    const std::string dir = dir_template;
    if (!no_speed) speed(dir, files);
    if (!files.empty()) quality(dir, files, tasks);
    if (thin) strips(dir);
    if (big) big_run(dir);
    // Must come last, as every step keeps its files in dir. No shell is involved, so the path
    // needs no quoting.
    run({"/bin/rm", "-rf", dir});
    return 0;
}
