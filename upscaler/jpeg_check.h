// Decodes a JPEG file once, strictly, to find damage the lenient decoders paper over.
#pragma once

#include <string>

// True when the file starts like a JPEG (SOI marker).
bool looks_like_jpeg(const std::string& path);

// Returns 0 when every scanline decodes from real data; -1 with *reason when the file is cut
// short or its coded data is corrupt (decoders otherwise fill the rest with grey and go on).
int check_jpeg_whole(const std::string& path, std::string* reason);
