// Image sizes on Windows: told by the content, not the name, for every format the up-scaler reads, WebP too;
// non-images, folders and missing files refused; a file that cannot be read refused with the system's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <windows.h>

#include "common/files.h"
#include "platform/image_probe.h"
#include "platform/services.h"
#include "common/wide_text_win32.h"
#include "test_support/windows_error_words.h"

namespace fs = std::filesystem;

namespace {

void put32(std::string* out, uint32_t v, bool big_endian) {
    for (int i = 0; i < 4; ++i) {
        int shift = big_endian ? 24 - 8 * i : 8 * i;
        out->push_back(static_cast<char>((v >> shift) & 0xff));
    }
}

std::string bmp(uint32_t width, uint32_t height) {
    uint32_t row = (width * 3 + 3) / 4 * 4;
    std::string b = "BM";
    put32(&b, 54 + row * height, false);
    put32(&b, 0, false);
    put32(&b, 54, false);
    put32(&b, 40, false);
    put32(&b, width, false);
    put32(&b, height, false);
    b += std::string("\x01\x00\x18\x00", 4);  // one plane, 24 bits
    for (int i = 0; i < 6; ++i) put32(&b, 0, false);
    b += std::string(row * height, '\x40');
    return b;
}

uint32_t crc32(const std::string& data) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char ch : data) {
        crc ^= ch;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void chunk(std::string* png, const std::string& type, const std::string& data) {
    put32(png, static_cast<uint32_t>(data.size()), true);
    png->append(type + data);
    put32(png, crc32(type + data), true);
}

// A grey PNG whose pixels sit in one stored (uncompressed) deflate block.
std::string png(uint32_t width, uint32_t height) {
    std::string raw;
    for (uint32_t y = 0; y < height; ++y) raw += '\0' + std::string(width, '\x80');
    std::string z = "\x78\x01";
    z += '\x01';
    uint16_t len = static_cast<uint16_t>(raw.size());
    z += static_cast<char>(len & 0xff);
    z += static_cast<char>(len >> 8);
    z += static_cast<char>(~len & 0xff);
    z += static_cast<char>((~len >> 8) & 0xff);
    z += raw;
    uint32_t a = 1, b = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    put32(&z, (b << 16) | a, true);
    std::string ihdr;
    put32(&ihdr, width, true);
    put32(&ihdr, height, true);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey
    std::string p = "\x89PNG\r\n\x1a\n";
    chunk(&p, "IHDR", ihdr);
    chunk(&p, "IDAT", z);
    chunk(&p, "IEND", "");
    return p;
}

// A lossless WebP of 1x1: Windows has no WebP decoder without an extension from the Store, nor has Wine.
std::string webp(uint32_t width, uint32_t height) {
    std::string data = "\x2f";
    put32(&data, (width - 1) | (height - 1) << 14, false);
    data += std::string("\x00\x00\x00\x00\x00", 5);
    std::string w = "RIFF";
    put32(&w, static_cast<uint32_t>(12 + data.size()), false);
    w += "WEBPVP8L";
    put32(&w, static_cast<uint32_t>(data.size()), false);
    return w + data;
}

// A GIF whose logical screen is width x height and whose first frame, at the top left, is frame_width x
// frame_height.
std::string gif(uint32_t width, uint32_t height, uint32_t frame_width, uint32_t frame_height) {
    auto le16 = [](uint32_t v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; };
    return "GIF89a" + le16(width) + le16(height) + std::string("\x80\0\0", 3) + std::string(6, '\0') + "," + le16(0) +
           le16(0) + le16(frame_width) + le16(frame_height) + std::string("\0\x02\x02\x44\x01\0;", 7);
}

TEST(WindowsImageProbe, SizesByContent) {
    fs::path dir = fs::temp_directory_path() / fs_path("probe 猫 写真 🐱");
    fs::create_directories(dir);
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / fs_path(name), std::ios::binary) << bytes;
        return path_text(dir / fs_path(name));
    };
    struct Case {
        const char* fault;
        std::string path;
        int result;
        int64_t width, height;
    };
    fs::create_directories(dir / fs_path("folder.png"));
    const std::vector<Case> cases = {
        {"a PNG under a name no code page holds", write("猫 写真 🐱.png", png(7, 3)), 0, 7, 3},
        {"a large BMP misread", write("big.bmp", bmp(600, 500)), 0, 600, 500},
        {"the format taken from the name", write("really a png.jpg", png(2, 5)), 0, 2, 5},
        {"a WebP taken for no image", write("photo.webp", webp(1600, 1200)), 0, 1600, 1200},
        {"a GIF's 1x1 screen taken for its size, not the 1200x1000 frame the up-scaler enlarges",
         write("screen.gif", gif(1, 1, 1200, 1000)), 0, 1200, 1000},
        {"a PNG cut inside its header refused, though only the up-scaler can tell",
         write("cut.png", png(4, 4).substr(0, 20)), 1, 0, 0},
        {"text taken for an image", write("notes.png", "not an image at all"), -1, 0, 0},
        {"a folder taken for an image", path_text(dir / fs_path("folder.png")), -1, 0, 0},
        {"a missing file taken for an image", path_text(dir / fs_path("none.png")), -1, 0, 0},
    };
    for (const Case& c : cases) {
        int64_t w = 0, h = 0;
        EXPECT_EQ(read_image_size(c.path, &w, &h), c.result) << c.fault;
        if (c.result == 0) {
            EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.width, c.height)) << c.fault;
        }
    }
    fs::remove_all(dir);
}

// A picture another program holds open without sharing (as an editor may while it saves) cannot be measured, and
// the reason must be the system's, not "no image".
TEST(WindowsImageProbe, ALockedFileGivesTheSystemsReason) {
    fs::path file = fs::temp_directory_path() / fs_path("probe locked 猫.png");
    std::ofstream(file, std::ios::binary) << png(3, 3);
    HANDLE held = CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    int64_t w = 0, h = 0;
    std::string error;
    EXPECT_EQ(read_image_size(path_text(file), &w, &h, &error), -2) << "a locked picture taken for no image";
    ASSERT_FALSE(windows_error_words(ERROR_SHARING_VIOLATION).empty());
    EXPECT_EQ(error, windows_error_words(ERROR_SHARING_VIOLATION)) << "not the system's reason";
    CloseHandle(held);
    EXPECT_EQ(read_image_size(path_text(file), &w, &h, &error), 0) << "the file stayed unreadable once let go";
    fs::remove(file);
}

// A picture and a folder on a path of over 300 units whose folders end in a dot: only the extended form, which the
// system reads literally, reaches them on any Windows (the plain form drops such a dot, and stops at 260 units
// without the long-path setting). A dropped picture there was "not an image", and its folder not writable.
TEST(WindowsImageProbe, LongPathsAreMeasuredAndWrittenTo) {
    std::string deep = path_text(fs::temp_directory_path());
    if (deep.back() != '\\') deep += '\\';
    deep += "probe deep " + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(utf8_to_wide(deep).c_str(), nullptr)) << deep;
    std::vector<std::string> folders = {deep};
    while (deep.size() < 300) {
        deep += "\\" + std::string(40, 'd') + ".";
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + utf8_to_wide(deep)).c_str(), nullptr)) << deep;
        folders.push_back(deep);
    }
    const std::string picture = deep + "\\p.png";
    const std::string bytes = png(6, 4);
    HANDLE file = CreateFileW((L"\\\\?\\" + utf8_to_wide(picture)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    int64_t w = 0, h = 0;
    std::string error;
    EXPECT_EQ(read_image_size(picture, &w, &h, &error), 0) << error;
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(int64_t(6), int64_t(4)));
    EXPECT_EQ(folder_write_error(deep), 0);
    EXPECT_TRUE(DeleteFileW((L"\\\\?\\" + utf8_to_wide(picture)).c_str()));
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        EXPECT_TRUE(RemoveDirectoryW((L"\\\\?\\" + utf8_to_wide(*it)).c_str())) << "left: " << *it;
}

}  // namespace
