// Reads an input image file whole, turned upright by its orientation, as 8 or 16 bits a sample.
//
// The file is read into memory here, the one place that touches it; the decoders work on bytes.
#include "upscaler/image/image_read.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <opencv2/core.hpp>

#include "upscaler/image/exif_orientation.h"
#include "common/files.h"
#include "upscaler/system/quiet_stderr.h"

namespace {

// Missing files, folders and unreadable files get the system's own words. Read through the
// system's own calls: wide ones on Windows, so that any Unicode name works.
int read_file(const std::string& path, Bytes* bytes, std::string* reason) {
    try {
        std::string why;
        if (read_whole_file(path, *bytes, &why) != 0) {
            // errno 0: no file but a device or a pipe, refused unread, which why names.
            *reason = errno != 0 ? std::strerror(errno) : why;
            return -1;
        }
    } catch (const std::bad_alloc&) {
        *reason = "not enough memory";
        return -1;
    }
    if (!bytes->empty()) return 0;
    *reason = "the file is empty";
    return -1;
}

// PNG can hold only 8 or 16 bits a sample; other depths (float or signed TIFF) become 16 bits.
int to_png_depth(cv::Mat* image, std::string* reason) {
    const int depth = image->depth();
    if (depth == CV_8U || depth == CV_16U) return 0;
    if (depth == CV_32F || depth == CV_64F) {
        image->convertTo(*image, CV_MAKETYPE(CV_16U, image->channels()), 65535.0);
        return 0;
    }
    *reason = "signed integer samples are not supported";
    return -1;
}

}  // namespace

int read_image(const std::string& path, const SizeLimit& limit, DecodedImage* image, std::string* reason) {
    Bytes file;
    if (read_file(path, &file, reason) != 0) return decode_failed;
    // Codec libraries print their own complaints about damaged data; ours is the one line.
    const int saved = quiet_stderr_begin();
    const int status = decode_image(file, limit, image, reason);
    quiet_stderr_end(saved);
    if (status != decode_ok) return status;
    if (image->pixels.channels() > 4) {
        *reason = "images of more than 4 channels are not supported";
        return decode_failed;
    }
    try {
        if (to_png_depth(&image->pixels, reason) != 0) return decode_failed;
    } catch (const cv::Exception&) {
        *reason = "not enough memory";
        return decode_failed;
    }
    if (apply_exif_orientation(&image->pixels, image->orientation) != 0) {
        *reason = "not enough memory";
        return decode_failed;
    }
    image->orientation = 1;
    exif_set_upright(&image->exif);
    return decode_ok;
}
