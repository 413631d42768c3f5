// Creation of the folders a settings file path names, before the file is written.
#include <system_error>
#include <filesystem>

#include "bini/bini_codec.h"
#include "common/files.h"

// Only the system's separators split folders: on POSIX a backslash is an ordinary name byte, and
// splitting at it would create a stray folder "a\" beside a file named "a\b.bini".
void make_parent_dirs(const std::string& path) {
    for (size_t i = 0; i < path.size(); ++i) {
        if (!is_path_separator(path[i])) continue;
        std::error_code ignored;  // exists already, a root, no permission: the open reports it
        std::filesystem::create_directory(fs_path(path.substr(0, i + 1)), ignored);
    }
}
