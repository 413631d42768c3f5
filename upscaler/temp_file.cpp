// Creates the up-scaler's temporary output file under its per-run name.
//
// The name follows from the output path and this process's id (temp_name.h), so that the front end can find
// and remove it after a SIGKILL, and a second run on the same output has a name of its own. A file of that name
// is a leftover of an earlier process that had the same id: it is removed and the new one made anew
// (temp_file_create), so a link planted under the name is never followed and never written through.
#include "upscaler/temp_file.h"

#include <cerrno>

#include "upscaler/system/files.h"
#include "upscaler/system/temp_cleanup.h"
#include "upscaler/temp_name.h"

int create_temp_file(const std::string& output_path) {
  const std::string temp = upscaler_temp_path(output_path, current_process_id());
  // Armed before the file exists, so that no moment leaves it unguarded.
  temp_cleanup_arm(temp.c_str());
  const int fd = temp_file_create(temp);
  if (fd < 0) {
    const int error = errno;
    temp_cleanup_disarm();
    errno = error;
  }
  return fd;
}
