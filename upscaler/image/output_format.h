// Which picture format an output's name asks for.
#pragma once

#include <string>

enum OutputFormat { format_unknown, format_png, format_jpeg, format_webp };

// The name that stands for the standard output, where a PNG goes.
inline constexpr const char* standard_output_name = "-";

// By the name's extension, in any case: .png; .jpg or .jpeg; .webp. The standard output's name is PNG; any other
// name (another extension, none, a folder's) is format_unknown.
OutputFormat output_format_of_name(const std::string& path);

// "PNG", "JPEG", "WebP", for messages.
const char* output_format_words(OutputFormat format);
