// Writes an image as a PNG file that appears whole or not at all, replacing any file there.
//
// The PNG is encoded in memory, written to a hidden temporary file in the same folder, flushed to
// the disk and renamed over the target: rename within one file system is atomic, so readers see
// the old file or the new one, never a part. Encoding in memory (rather than letting the codec
// write the file) lets every write be checked; a full disk must not pass for success.
#include "upscaler/png_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new, empty file with a unique name from template_path (ending in XXXXXX).
int make_temp_file(std::string* template_path) {
  std::vector<char> name(template_path->begin(), template_path->end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) *template_path = name.data();
  return fd;
}

// New files get the usual permissions (0666 less the umask), not the private 0600 of a temp file.
int set_usual_mode(int fd) {
  const mode_t mask = umask(0);
  umask(mask);
  return fchmod(fd, 0666 & ~mask);
}

int write_all(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return -1;
    data += n;
    size -= size_t(n);
  }
  return 0;
}

// Flushes the folder so that the rename itself survives a power cut.
void sync_folder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

int encode_png(const cv::Mat& image, std::vector<unsigned char>* bytes) {
  try {
    return cv::imencode(".png", image, *bytes) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

int fail_with_errno(std::string* reason) {
  *reason = std::strerror(errno);
  return -1;
}

}  // namespace

int write_png_atomic(const std::string& path, const cv::Mat& image, std::string* reason) {
  std::vector<unsigned char> bytes;
  if (encode_png(image, &bytes) != 0) {
    *reason = "the image could not be encoded as PNG";
    return -1;
  }
  const std::string folder = folder_of(path);
  // Kept short of the 255-byte name limit whatever the length of the target's name.
  std::string temp = folder + "/." + name_of(path).substr(0, 200) + ".XXXXXX";
  const int fd = make_temp_file(&temp);
  if (fd < 0) return fail_with_errno(reason);
  if (set_usual_mode(fd) != 0 || write_all(fd, bytes.data(), bytes.size()) != 0 || fsync(fd) != 0) {
    const int error = errno != 0 ? errno : EIO;
    close(fd);
    unlink(temp.c_str());
    errno = error;
    return fail_with_errno(reason);
  }
  if (close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    errno = error;
    return fail_with_errno(reason);
  }
  sync_folder(folder);
  return 0;
}
