// Where the up-scaler keeps an output while it writes it: a hidden file beside the output whose name follows from
// the output's path and the up-scaler's process id, so that two runs on one output never share a temporary file,
// and the front end, which knows the id of the run it started, can remove that run's file after a kill, and no other.
#pragma once

#include <cstdint>
#include <string>

#ifdef _WIN32
inline constexpr const char* temp_name_separators = "\\/";
#else
inline constexpr const char* temp_name_separators = "/";
#endif

// The widest process id there is (Windows' are 32-bit, Linux's smaller): with it the temporary name is at its
// longest, for checking a name limit before the up-scaler is started.
inline constexpr uint64_t widest_process_id = 4294967295u;

// FOLDER/NAME -> FOLDER/.NAME.PID.part. NAME is cut to its first 200 bytes, at a UTF-8 character boundary, so that
// the temporary name stays within the 255-byte name limit whatever the output's name (at most 217 bytes).
inline std::string upscaler_temp_path(const std::string& output_path, uint64_t process_id) {
    const size_t cut = output_path.find_last_of(temp_name_separators);
    const size_t start = cut == std::string::npos ? 0 : cut + 1;
    std::string name = output_path.substr(start);
    if (name.size() > 200) {
        size_t end = 200;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
    }
    return output_path.substr(0, start) + "." + name + "." + std::to_string(process_id) + ".part";
}
