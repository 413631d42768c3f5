// Creates the up-scaler's temporary output file under its fixed name, replacing one a killed run left.
//
// The name follows from the output path alone (temp_name.h), so that the front end can find and remove
// it after a SIGKILL. A file of that name is a leftover: it is unlinked and the new one made with
// O_EXCL | O_NOFOLLOW, so a link planted under the name is never followed and never written through.
#include "upscaler/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "upscaler/temp_cleanup.h"
#include "upscaler/temp_name.h"

int create_temp_file(const std::string& output_path) {
  const std::string temp = upscaler_temp_path(output_path);
  // Armed before the file exists, so that no moment leaves it unguarded.
  temp_cleanup_arm(temp.c_str());
  unlink(temp.c_str());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    temp_cleanup_disarm();
    errno = error;
  }
  return fd;
}
