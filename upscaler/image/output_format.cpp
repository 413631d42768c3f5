// Which picture format an output's name asks for: the extension of its last part decides.
#include "upscaler/image/output_format.h"

#include <cctype>

#include "common/temp_name.h"

namespace {

std::string lower_extension(const std::string& path) {
    // Cutting off the folders first keeps a dot in a folder's name from being taken for the
    // extension's.
    const size_t cut = path.find_last_of(temp_name_separators);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    // The last dot counts: "photo.old.PNG" gives "png", and a name ending in a dot gives "".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    std::string extension = name.substr(dot + 1);
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
    for (char& ch : extension) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return extension;
}

}  // namespace

OutputFormat output_format_of_name(const std::string& path) {
    // Tested before the extension, so the standard output gets PNG whatever its name looks like.
    if (path == standard_output_name) return format_png;
    const std::string extension = lower_extension(path);
    if (extension == "png") return format_png;
    if (extension == "jpg" || extension == "jpeg") return format_jpeg;
    if (extension == "webp") return format_webp;
    return format_unknown;
}

const char* output_format_words(OutputFormat format) {
    switch (format) {
        case format_png: return "PNG";
        case format_jpeg: return "JPEG";
        case format_webp: return "WebP";
        case format_unknown: break;
    }
    return "an unknown format";
}
