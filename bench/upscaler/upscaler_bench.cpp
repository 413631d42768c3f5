// Up-scaler speed, quality and memory against ImageMagick's Lanczos and the library's bicubic.
//
// All inputs are generated: a 1920x1080 photograph-like image (smooth shading, several scales of
// texture, hard shapes, fine lines), a line drawing on grey for ringing, and a 100-megapixel
// image tiled from the photograph. Programs are run directly (no shell), each timing the best
// of three runs; peak memory comes from GNU time's maximum resident set size.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "upscaler/resize.h"

extern char** environ;

namespace {

const char* const imagemagick = "/usr/bin/convert";
const char* const gnu_time = "/usr/bin/time";
const int repeats = 3;

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool executable(const char* path) { return access(path, X_OK) == 0; }

// Runs argv with extra environment entries; standard error goes to err_path. Returns the status.
int run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
        const std::string& err_path = "/dev/null") {
  std::vector<std::string> a = args;
  std::vector<char*> argv;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> e = env;
  std::vector<char*> envp;
  for (std::string& s : e) envp.push_back(s.data());
  for (char** p = environ; *p != nullptr; ++p) envp.push_back(*p);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0 && waitpid(pid, &status, 0) == pid)
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

double best_time(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    const double t0 = now_seconds();
    if (run(args, env) != 0) return -1.0;
    best = std::min(best, now_seconds() - t0);
  }
  return best;
}

// Elapsed seconds and peak resident megabytes of one run, from GNU time -v.
int timed_peak(const std::vector<std::string>& args, const std::string& dir, double* seconds, double* peak_mb) {
  if (!executable(gnu_time)) return -1;
  std::vector<std::string> all = {gnu_time, "-v"};
  all.insert(all.end(), args.begin(), args.end());
  const std::string report = dir + "/time.txt";
  const double t0 = now_seconds();
  if (run(all, {}, report) != 0) return -1;
  *seconds = now_seconds() - t0;
  std::ifstream in(report);
  std::string line;
  const std::string key = "Maximum resident set size (kbytes): ";
  while (std::getline(in, line)) {
    const size_t at = line.find(key);
    if (at != std::string::npos) *peak_mb = std::atof(line.c_str() + at + key.size()) / 1024.0;
  }
  return 0;
}

// Value noise at one scale, smoothly interpolated: the library's own cubic enlargement of a
// small random grid.
cv::Mat texture(int width, int height, int cell, double amplitude, uint64_t seed) {
  cv::Mat grid((height + cell - 1) / cell + 1, (width + cell - 1) / cell + 1, CV_32FC3);
  cv::RNG rng(seed);
  rng.fill(grid, cv::RNG::UNIFORM, -amplitude, amplitude);
  cv::Mat big;
  cv::resize(grid, big, cv::Size(grid.cols * cell, grid.rows * cell), 0, 0, cv::INTER_CUBIC);
  return big(cv::Rect(0, 0, width, height)).clone();
}

cv::Mat photograph_like(int width, int height) {
  cv::Mat f(height, width, CV_32FC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float u = float(x) / width, v = float(y) / height;
      f.at<cv::Vec3f>(y, x) = cv::Vec3f(70 + 120 * v, 110 + 60 * u * v, 180 - 110 * v + 30 * u);
    }
  f += texture(width, height, 64, 40, 1) + texture(width, height, 12, 18, 2) + texture(width, height, 3, 8, 3);
  cv::Mat img;
  f.convertTo(img, CV_8UC3);
  cv::circle(img, cv::Point(width * 2 / 3, height / 2), height / 4, cv::Scalar(30, 60, 200), cv::FILLED, cv::LINE_AA);
  cv::rectangle(img, cv::Rect(width / 8, height / 6, width / 5, height / 3), cv::Scalar(235, 240, 245), cv::FILLED, cv::LINE_AA);
  for (int i = 0; i < 40; ++i)
    cv::line(img, cv::Point(width / 10 + i * 11, height * 3 / 4), cv::Point(width / 10 + i * 13, height - 10),
             cv::Scalar(20, 20, 20), 1, cv::LINE_AA);
  cv::putText(img, "mirelo 1920x1080", cv::Point(width / 3, height / 8), cv::FONT_HERSHEY_SIMPLEX, 2.0,
              cv::Scalar(250, 250, 250), 3, cv::LINE_AA);
  cv::Mat noise(img.size(), CV_8UC3);
  cv::RNG(4).fill(noise, cv::RNG::NORMAL, 0, 3);
  cv::add(img, noise, img, cv::noArray(), CV_8UC3);
  return img;
}

cv::Mat line_drawing(int width, int height) {
  cv::Mat m(height, width, CV_8UC1, cv::Scalar(128));
  for (int i = 0; i < 12; ++i)
    cv::line(m, cv::Point(20 + i * 40, 10), cv::Point(60 + i * 30, height - 10), cv::Scalar(30), 2, cv::LINE_AA);
  cv::circle(m, cv::Point(width / 2, height / 2), height / 3, cv::Scalar(30), 1, cv::LINE_AA);
  return m;
}

double psnr_against(const std::string& path, const cv::Mat& original) {
  const cv::Mat m = cv::imread(path, cv::IMREAD_COLOR);
  if (m.size() != original.size()) return -1.0;
  return cv::PSNR(m, original);
}

// Grey 128 background with dark lines: anything above 128 after enlarging is a halo.
void ringing(const std::string& path, int* overshoot, double* halo_share) {
  const cv::Mat m = cv::imread(path, cv::IMREAD_GRAYSCALE);
  double lo, hi;
  cv::minMaxLoc(m, &lo, &hi);
  *overshoot = int(hi) - 128;
  *halo_share = 100.0 * cv::countNonZero(m > 130) / double(m.total());
}

// The library's bicubic, file to file like the others.
double bicubic_file_time(const std::string& in, const std::string& out, int threads) {
  cv::setNumThreads(threads);
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    const double t0 = now_seconds();
    const cv::Mat m = cv::imread(in, cv::IMREAD_UNCHANGED);
    cv::Mat big;
    cv::resize(m, big, cv::Size(m.cols * 2, m.rows * 2), 0, 0, cv::INTER_CUBIC);
    cv::imwrite(out, big);
    best = std::min(best, now_seconds() - t0);
  }
  cv::setNumThreads(-1);
  return best;
}

void print_time_row(const char* what, double seconds) {
  if (seconds < 0) std::printf("  %-52s %10s\n", what, "skipped");
  else std::printf("  %-52s %9.3f s\n", what, seconds);
}

void speed_section(const std::string& dir, const std::string& photo) {
  std::printf("x2.0 enlargement of 1920x1080, file to file (best of %d)\n", repeats);
  const bool im = executable(imagemagick);
  for (const char* j : {"1", "2"}) {
    const std::string label = std::string(" -j ") + j;
    print_time_row(("ours (anti-ringing Lanczos-3)" + label).c_str(),
                   best_time({UPSCALER_EXE, "-i", photo, "-m", "scale", "-j", j, "--scale_ratio", "2.0", "-o", dir + "/ours.png"}));
    print_time_row(("ImageMagick -filter Lanczos -resize 200%" + label).c_str(),
                   im ? best_time({imagemagick, photo, "-limit", "thread", j, "-filter", "Lanczos", "-resize", "200%",
                                   dir + "/im.png"})
                      : -1.0);
    print_time_row(("OpenCV bicubic (cv::resize INTER_CUBIC)" + label).c_str(),
                   bicubic_file_time(photo, dir + "/bicubic.png", std::atoi(j)));
  }
  const cv::Mat m = cv::imread(photo, cv::IMREAD_UNCHANGED);
  std::printf("x2.0 enlargement of 1920x1080, resampling only (in memory, -j 2)\n");
  cv::setNumThreads(2);
  cv::Mat out;
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    const double t0 = now_seconds();
    resize_image(m, m.cols * 2, m.rows * 2, &out);
    best = std::min(best, now_seconds() - t0);
  }
  print_time_row("ours", best);
  best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    const double t0 = now_seconds();
    cv::resize(m, out, cv::Size(m.cols * 2, m.rows * 2), 0, 0, cv::INTER_CUBIC);
    best = std::min(best, now_seconds() - t0);
  }
  print_time_row("OpenCV bicubic", best);
  cv::setNumThreads(-1);
}

void quality_section(const std::string& dir, const cv::Mat& original) {
  std::printf("quality: shrink to 960x540 (area average), enlarge x2.0, PSNR against the original\n");
  cv::Mat half;
  cv::resize(original, half, cv::Size(original.cols / 2, original.rows / 2), 0, 0, cv::INTER_AREA);
  const std::string half_path = dir + "/half.png";
  cv::imwrite(half_path, half);
  run({UPSCALER_EXE, "-i", half_path, "-m", "scale", "-j", "2", "--scale_ratio", "2.0", "-o", dir + "/q_ours.png"});
  cv::Mat bicubic;
  cv::resize(half, bicubic, original.size(), 0, 0, cv::INTER_CUBIC);
  cv::imwrite(dir + "/q_bicubic.png", bicubic);
  const bool im = executable(imagemagick) &&
                  run({imagemagick, half_path, "-filter", "Lanczos", "-resize", "200%", dir + "/q_im.png"}) == 0;
  std::printf("  %-52s %8.2f dB\n", "ours", psnr_against(dir + "/q_ours.png", original));
  std::printf("  %-52s %8.2f dB\n", "OpenCV bicubic", psnr_against(dir + "/q_bicubic.png", original));
  if (im) std::printf("  %-52s %8.2f dB\n", "ImageMagick Lanczos", psnr_against(dir + "/q_im.png", original));
  else std::printf("  %-52s %10s\n", "ImageMagick Lanczos", "skipped");

  std::printf("ringing: dark lines on grey 128 enlarged x2.0; brightest overshoot above 128, share of pixels above 130\n");
  const std::string lines = dir + "/lines.png";
  const cv::Mat drawing = line_drawing(480, 270);
  cv::imwrite(lines, drawing);
  run({UPSCALER_EXE, "-i", lines, "-m", "scale", "--scale_ratio", "2.0", "-o", dir + "/r_ours.png"});
  cv::resize(drawing, bicubic, cv::Size(960, 540), 0, 0, cv::INTER_CUBIC);
  cv::imwrite(dir + "/r_bicubic.png", bicubic);
  const bool im_lines = executable(imagemagick) &&
                        run({imagemagick, lines, "-filter", "Lanczos", "-resize", "200%", dir + "/r_im.png"}) == 0;
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"ours", dir + "/r_ours.png"}, {"OpenCV bicubic", dir + "/r_bicubic.png"}, {"ImageMagick Lanczos", dir + "/r_im.png"}};
  for (const auto& r : rows) {
    if (r.second == dir + "/r_im.png" && !im_lines) continue;
    int over;
    double share;
    ringing(r.second, &over, &share);
    std::printf("  %-52s %+4d  %6.2f %%\n", r.first, over, share);
  }
}

void memory_section(const std::string& dir, const std::string& photo, const cv::Mat& original, bool big) {
  std::printf("time and peak memory (GNU time), -j 2\n");
  double seconds = 0, peak = 0;
  if (timed_peak({UPSCALER_EXE, "-i", photo, "-m", "noise_scale", "-j", "2", "--scale_ratio", "2.0", "--noise_level", "2",
                  "-o", dir + "/ns.png"}, dir, &seconds, &peak) == 0)
    std::printf("  %-52s %9.3f s %8.0f MB\n", "noise_scale level 2 x2.0, 1920x1080", seconds, peak);
  else
    std::printf("  %-52s %10s\n", "noise_scale level 2 x2.0, 1920x1080", "skipped");
  if (!big) return;
  const int width = 12288, height = 8192;  // 100.7 megapixels
  cv::Mat huge;
  cv::repeat(original, height / original.rows + 1, width / original.cols + 1, huge);
  const std::string huge_path = dir + "/huge.png";
  cv::imwrite(huge_path, huge(cv::Rect(0, 0, width, height)));
  huge.release();
  struct stat st;
  stat(huge_path.c_str(), &st);
  std::printf("  (100-megapixel input %dx%d, PNG of %.0f MB)\n", width, height, st.st_size / 1048576.0);
  if (timed_peak({UPSCALER_EXE, "-i", huge_path, "-m", "scale", "-j", "2", "--scale_ratio", "2.0", "-o", dir + "/huge2.png"},
                 dir, &seconds, &peak) == 0)
    std::printf("  %-52s %9.3f s %8.0f MB\n", "scale x2.0, 12288x8192 -> 24576x16384", seconds, peak);
  else
    std::printf("  %-52s %10s\n", "scale x2.0, 100 megapixels", "failed or skipped");
  unlink(huge_path.c_str());
  unlink((dir + "/huge2.png").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const bool big = !(argc > 1 && std::strcmp(argv[1], "--skip-100mp") == 0);
  char dir_template[] = "/tmp/upscaler_bench.XXXXXX";
  if (mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;
  const cv::Mat original = photograph_like(1920, 1080);
  const std::string photo = dir + "/photo.png";
  cv::imwrite(photo, original);
  speed_section(dir, photo);
  quality_section(dir, original);
  memory_section(dir, photo, original, big);
  run({"/bin/rm", "-rf", dir});
  return 0;
}
