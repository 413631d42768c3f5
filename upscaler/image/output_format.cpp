// Which picture format an output's name asks for: the extension of its last part decides.
#include "upscaler/image/output_format.h"

#include <cctype>

#include "common/temp_name.h"

namespace {

std::string lower_extension(const std::string& path) {
    const size_t cut = path.find_last_of(kTempNameSeparators);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    std::string extension = name.substr(dot + 1);
    for (char& ch : extension) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return extension;
}

}  // namespace

OutputFormat output_format_of_name(const std::string& path) {
    if (path == kStandardOutputName) return FORMAT_PNG;
    const std::string extension = lower_extension(path);
    if (extension == "png") return FORMAT_PNG;
    if (extension == "jpg" || extension == "jpeg") return FORMAT_JPEG;
    if (extension == "webp") return FORMAT_WEBP;
    return FORMAT_UNKNOWN;
}

const char* output_format_words(OutputFormat format) {
    switch (format) {
        case FORMAT_PNG: return "PNG";
        case FORMAT_JPEG: return "JPEG";
        case FORMAT_WEBP: return "WebP";
        case FORMAT_UNKNOWN: break;
    }
    return "an unknown format";
}
