// Image sizes from headers, as the up-scaler will decode the pictures: real formats (made here by Qt's writers),
// misleading names and truncated files read; everything else is refused.
#include "platform/image_probe.h"
#include "test_support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string encoded(int w, int h, const char* format) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 7, y * 13, (x ^ y) & 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes.toStdString();
}

// A small JPEG whose frame header claims width by height: the header says it, no decoder could hold it.
std::string jpeg_claiming(int w, int h) {
    std::string bytes = encoded(16, 16, "JPG");
    size_t sof = bytes.find("\xff\xc0");
    if (sof == std::string::npos) return bytes;
    bytes[sof + 5] = char(h >> 8);
    bytes[sof + 6] = char(h & 255);
    bytes[sof + 7] = char(w >> 8);
    bytes[sof + 8] = char(w & 255);
    return bytes;
}

// A GIF whose logical screen is w x h and whose first frame, at the top left, is frame_w x frame_h.
std::string gif(int w, int h, int frame_w, int frame_h) {
    auto le16 = [](int v) { return std::string{char(v & 255), char(v >> 8)}; };
    return "GIF89a" + le16(w) + le16(h) + std::string("\x80\0\0", 3) + std::string(6, '\0') + "," + le16(0) + le16(0) +
           le16(frame_w) + le16(frame_h) + std::string("\0\x02\x02\x44\x01\0;", 7);
}

// A lossless WebP's header for w x h (Qt's reader needs its image-format plugin for WebP).
std::string webp(int w, int h) {
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const std::string data = "\x2f" + le32(uint32_t(w - 1) | uint32_t(h - 1) << 14) + std::string(5, '\0');
    return "RIFF" + le32(uint32_t(12 + data.size())) + "WEBPVP8L" + le32(uint32_t(data.size())) + data;
}

struct ProbeCase {
    const char* fault;
    std::string name;
    std::string bytes;  // "<dir>", "<fifo>" or "<missing>" for other kinds of path
    int result;
    int64_t w, h;
};

TEST(ReadImageSize, FromHeaders) {
    const std::string dir = make_temp_folder("probe_test");
    ASSERT_FALSE(dir.empty());
    std::string big_jpeg = encoded(1200, 900, "JPG");
    const std::vector<ProbeCase> cases = {
        {"a PNG one row short of 512x512 must keep its exact size", "a.png", encoded(512, 511, "PNG"), 0, 512, 511},
        {"a JPEG needs the image-format plugin", "a.jpg", encoded(300, 200, "JPG"), 0, 300, 200},
        {"a PNG named .jpg is told by its content", "png.jpg", encoded(640, 480, "PNG"), 0, 640, 480},
        {"a JPEG cut after its header is still measured", "cut.jpg", big_jpeg.substr(0, big_jpeg.size() / 4), 0, 1200,
         900},
        {"a 3.6-gigabyte picture is measured from its header, where decoding it would fail", "huge.jpg",
         jpeg_claiming(30000, 30000), 0, 30000, 30000},
        {"a name that is not UTF-8 must still reach the file", "\xff\xfe.png", encoded(3, 2, "PNG"), 0, 3, 2},
        {"a GIF's 1x1 screen taken for its size, not the 1200x1000 frame the up-scaler enlarges", "screen.gif",
         gif(1, 1, 1200, 1000), 0, 1200, 1000},
        {"a lossless WebP", "photo.webp", webp(1600, 1200), 0, 1600, 1200},
        {"a PNG cut inside its header is for the up-scaler to judge, not refused", "cut.png",
         encoded(4, 4, "PNG").substr(0, 20), 1, 0, 0},
        {"text is no image", "text.jpg", "hello, not an image\n", -1, 0, 0},
        {"an empty file is no image", "empty.png", "", -1, 0, 0},
        {"a folder is no image", "folder.png", "<dir>", -1, 0, 0},
        {"a FIFO must be refused, not block the program", "fifo.jpg", "<fifo>", -1, 0, 0},
        {"a missing file is no image", "missing.png", "<missing>", -1, 0, 0},
    };
    for (const ProbeCase& c : cases) {
        std::string path = dir + "/" + c.name;
        if (c.bytes == "<dir>")
            fs::create_directory(path);
        else if (c.bytes == "<fifo>")
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else if (c.bytes != "<missing>")
            std::ofstream(path, std::ios::binary) << c.bytes;
        int64_t w = 0, h = 0;
        EXPECT_EQ(read_image_size(path, &w, &h), c.result) << c.fault;
        EXPECT_EQ(w, c.w) << c.fault;
        EXPECT_EQ(h, c.h) << c.fault;
    }
    int64_t w = 0, h = 0;
    EXPECT_EQ(read_image_size(dir + "/a.png" + std::string(1, '\0') + "x", &w, &h), -1)
        << "a path holding NUL must not be cut to the name before it";
    fs::remove_all(dir);
}

}  // namespace
