// The process's environment and the user's cache folder, on POSIX systems.
#include "upscaler/system/environment.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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

std::string user_cache_subfolder(const std::string& relative) {
    std::string folder = user_cache_folder();
    if (folder.empty()) return "";
    // The cache folder itself is made too when missing, as XDG asks of whoever first needs it.
    for (size_t start = 0;;) {
        struct stat st;
        if (mkdir(folder.c_str(), 0755) != 0 &&
            !(errno == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
            return "";
        if (start > relative.size()) return folder;
        const size_t end = std::min(relative.find('/', start), relative.size());
        folder += "/" + relative.substr(start, end - start);
        start = end + 1;
    }
}
