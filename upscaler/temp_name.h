// Where the up-scaler keeps an output while it writes it: a hidden file beside the output whose name follows
// from the output's path alone, so the front end can remove it after the up-scaler was killed.
#pragma once

#include <string>

#ifdef _WIN32
inline constexpr const char* kTempNameSeparators = "\\/";
#else
inline constexpr const char* kTempNameSeparators = "/";
#endif

// FOLDER/NAME -> FOLDER/.NAME.part. NAME is cut to its first 200 bytes, at a UTF-8 character boundary, so that
// the temporary name stays within the 255-byte name limit whatever the output's name.
inline std::string upscaler_temp_path(const std::string& output_path) {
    const size_t cut = output_path.find_last_of(kTempNameSeparators);
    const size_t start = cut == std::string::npos ? 0 : cut + 1;
    std::string name = output_path.substr(start);
    if (name.size() > 200) {
        size_t end = 200;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
    }
    return output_path.substr(0, start) + "." + name + ".part";
}
