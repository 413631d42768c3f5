// Checks, before any work is done, that the output can be written where it is asked for.
//
// Without it a read-only folder or an over-long name showed only when the finished picture was
// written, after minutes of work. Permissions are not read: the probe is the real create (as root,
// only a read-only file system or a path through a file refuses it).
#include "upscaler/output_place.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "upscaler/temp_cleanup.h"
#include "upscaler/temp_file.h"
#include "upscaler/temp_name.h"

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

int fail(int error, std::string* reason) {
  *reason = std::strerror(error);
  return -1;
}

}  // namespace

int check_output_place(const std::string& path, std::string* reason) {
  const std::string name = name_of(path);
  if (name.empty() || name == "." || name == "..") return fail(EISDIR, reason);
  if (path.size() >= PATH_MAX) return fail(ENAMETOOLONG, reason);
  errno = 0;
  const long name_max = pathconf(folder_of(path).c_str(), _PC_NAME_MAX);
  if (name_max < 0 && errno != 0) return fail(errno, reason);
  const std::string temp = upscaler_temp_path(path);
  if (name_max > 0 && (name.size() > size_t(name_max) || name_of(temp).size() > size_t(name_max)))
    return fail(ENAMETOOLONG, reason);
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(EISDIR, reason);
  const int fd = create_temp_file(path);
  if (fd < 0) return fail(errno, reason);
  close(fd);
  unlink(temp.c_str());
  temp_cleanup_disarm();
  return 0;
}
