// An image's width and height, read from its header without decoding the picture.
#pragma once

#include <cstdint>
#include <string>

// 0 with the size in width and height.
// -1 when path is not a regular file, or its content is no image (the format is told by the content, not by
//    the name).
// 1 when it is an image whose header gives no size (cut short, or a size no decoder holds): only the
//    up-scaler can tell, so it is for converting, not for refusing.
// -2 when the file is there but cannot be read, with the system's reason in *error (a file another program holds
//    open without sharing, for one).
int read_image_size(const std::string& path, int64_t* width, int64_t* height, std::string* error = nullptr);
