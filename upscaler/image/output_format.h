// Which picture format an output's name asks for.
#pragma once

#include <string>

enum OutputFormat { FORMAT_UNKNOWN, FORMAT_PNG, FORMAT_JPEG, FORMAT_WEBP };

// The name that stands for the standard output, where a PNG goes.
inline constexpr const char* kStandardOutputName = "-";

// By the name's extension, in any case: .png; .jpg or .jpeg; .webp. The standard output's name is PNG; any other
// name (another extension, none, a folder's) is FORMAT_UNKNOWN.
OutputFormat output_format_of_name(const std::string& path);

// "PNG", "JPEG", "WebP", for messages.
const char* output_format_words(OutputFormat format);
