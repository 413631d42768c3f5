// The names of further copies of one output, shared by the up-scaler and the front end so that both number alike:
// "NAME.png" -> "NAME (2).png", "NAME (3).png", ...
#pragma once

#include <string>

// The n-th copy: " (n)" before a final ".png", or at the end of a name without one; n below 2 leaves the path as it
// is.
inline std::string numbered_copy_path(const std::string& output_path, int n) {
    if (n < 2) return output_path;
    const std::string png = ".png";
    const bool has_png =
        output_path.size() >= png.size() && output_path.compare(output_path.size() - png.size(), png.size(), png) == 0;
    const size_t cut = has_png ? output_path.size() - png.size() : output_path.size();
    return output_path.substr(0, cut) + " (" + std::to_string(n) + ")" + output_path.substr(cut);
}

// The line the up-scaler writes on its standard error, after its message, when the result went to a numbered copy
// because a file had appeared at the output name during the run: "output-copy: N".
inline constexpr const char* output_copy_line = "output-copy: ";
