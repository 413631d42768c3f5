// Helpers shared by the up-scaler's tests: scratch folders, small generated images, running the program.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

// A fresh empty folder under the system's temporary folder; removed with everything in it by
// remove_tree.
std::string make_scratch_dir();
void remove_tree(const std::string& path);
std::vector<std::string> list_dir(const std::string& path);

std::vector<unsigned char> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes);
bool file_exists(const std::string& path);

// A photograph-like image: smooth shading, fine texture and a few hard edges; same every call.
cv::Mat photo_like(int width, int height);

// An illustration-like image: gradient background, flat shapes with dark outlines, a thin line.
cv::Mat illustration_like(int width, int height);

double mean_squared_error(const cv::Mat& a, const cv::Mat& b);

// A test name made from a row's description: letters and digits kept, the rest turned to '_'.
std::string test_name(const std::string& description);

// Runs the built up-scaler with args (no shell); its standard output and error are returned. With
// MIRELO_TEST_UPSCALER and MIRELO_TEST_RUNNER set, runs that program through the runner instead:
// the Windows build under Wine.
int run_upscaler_exe(const std::vector<std::string>& args, std::string* out, std::string* err);

// The same for any program; *peak_kb (when not null) gets its peak resident memory.
int run_program(const std::string& exe, const std::vector<std::string>& args, std::string* out, std::string* err,
                long* peak_kb);

// Starts the built up-scaler without waiting for it; returns its process id or -1.
int start_upscaler_exe(const std::vector<std::string>& args);

// The same, its standard output and error a pipe that nobody reads any more: every write to them fails, as when
// the front end that started it has been killed.
int start_upscaler_exe_into_closed_pipe(const std::vector<std::string>& args);
