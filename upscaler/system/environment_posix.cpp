// The process's environment and the user's cache folder, on POSIX systems.
#include "upscaler/system/environment.h"

#include <cstdlib>

int env_set(const char* name, const std::string& value) { return setenv(name, value.c_str(), 1) == 0 ? 0 : -1; }

bool env_is_set(const char* name) { return std::getenv(name) != nullptr; }

std::string user_cache_folder() {
  // The XDG rule: a relative $XDG_CACHE_HOME is invalid and ignored.
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return "";
  return std::string(home) + "/.cache";
}
