// Tests of whole-file reads and of the temporary-file-and-rename write.
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "bini/test_images.h"

namespace fs = std::filesystem;

namespace {

TEST(SafeFile, ReadTellsMissingFromUnreadable) {
    std::string dir = make_temp_dir();
    std::vector<uint8_t> bytes{1};
    struct Case {
        const char* fault;
        std::string path;
        int result;
    };
    fs::create_directory(dir + "/folder");
    std::vector<uint8_t> content(200000, 7);  // more than one read chunk
    ASSERT_EQ(write_file_atomic(dir + "/big", content), 0);
    const std::vector<Case> cases = {
        {"missing file reported as unreadable", dir + "/none", 1},
        {"path through a missing folder not missing", dir + "/none/x", 1},
        {"folder read as an empty file", dir + "/folder", -1},
        {"long file cut at a chunk", dir + "/big", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(read_whole_file(c.path, bytes), c.result) << c.fault;
    EXPECT_EQ(bytes, content);
    fs::remove_all(dir);
}

TEST(SafeFile, WriteReplacesWholeOrNotAtAll) {
    std::string dir = make_temp_dir();
    std::string path = dir + "/f.bini";
    ASSERT_EQ(write_file_atomic(path, {1, 2, 3}), 0);
    ASSERT_EQ(write_file_atomic(path, {4}), 0);
    EXPECT_EQ(file_bytes(path), std::vector<uint8_t>{4}) << "old bytes left past the new end";

    fs::create_directory(dir + "/taken");
    EXPECT_EQ(write_file_atomic(dir + "/taken", {5}), -1) << "rename over a folder reported as saved";
    EXPECT_TRUE(fs::is_directory(dir + "/taken"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2)
        << "temporary file left after a failed rename";

    // A temporary name left by an earlier crash with our process id must not block the save.
    std::string stale = atomic_temp_path(path);
    ASSERT_EQ(write_file_atomic(stale, {9}), 0);
    EXPECT_EQ(write_file_atomic(path, {6}), 0);
    EXPECT_EQ(file_bytes(path), std::vector<uint8_t>{6});
    EXPECT_FALSE(fs::exists(stale));
    fs::remove_all(dir);
}

}  // namespace
