// The process's environment as the libraries read it, and the user's cache folder.
#pragma once

#include <string>

// Sets the variable for this process (and what it starts), replacing any value. OpenCV reads its settings from the
// environment when it first needs them, so this must come before that. 0, or -1 when it could not be set.
int env_set(const char* name, const std::string& value);

// Whether the variable is set (even to "").
bool env_is_set(const char* name);

// The folder for this user's caches, with no trailing separator: $XDG_CACHE_HOME, else ~/.cache; on Windows
// %LOCALAPPDATA%, in a form the library's narrow-character calls can open. "" when there is none.
std::string user_cache_folder();

// The folder relative (its parts separated by '/') under user_cache_folder(), made with the folders above it where
// they are missing; "" when there is no cache folder or it cannot be made.
std::string user_cache_subfolder(const std::string& relative);
