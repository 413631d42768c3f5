// Tests of whole-file reads, of the temporary-file-and-rename write and of the clean-up after a killed save.
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "bini/safe_file.h"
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
    std::string stale = path + ".tmp-" + std::to_string(getpid());
    ASSERT_EQ(write_file_atomic(stale, {9}), 0);
    EXPECT_EQ(write_file_atomic(path, {6}), 0);
    EXPECT_EQ(file_bytes(path), std::vector<uint8_t>{6});
    EXPECT_FALSE(fs::exists(stale));
    fs::remove_all(dir);
}

// Stands in for the system's answer: 4242 and 77 live, every other process is gone.
int only_some_alive(int pid) { return pid == 4242 || pid == 77 ? 1 : 0; }

TEST(SafeFile, TempFilesOfKilledSavesAreRemovedAtStart) {
    std::string dir = make_temp_dir();
    std::string path = dir + "/option.bini";
    std::string own = std::to_string(getpid());
    struct Case {
        const char* fault;
        std::string name;
        bool kept;
    };
    // The settings first: their own save would take over a temporary name with our process id.
    const std::vector<Case> cases = {
        {"the settings themselves", "option.bini", true},
        {"a save killed mid-write leaves its file for ever", "option.bini.tmp-999999", false},
        {"a second one of another killed process", "option.bini.tmp-31", false},
        {"a save of a running program must not lose its file", "option.bini.tmp-4242", true},
        {"our own save in progress", "option.bini.tmp-" + own, true},
        {"another file's temporary file is not ours to remove", "other.bini.tmp-999999", true},
        {"no process id: not a name we made", "option.bini.tmp-", true},
        {"not a decimal process id", "option.bini.tmp-12ab", true},
        {"a prefix of the name is not the name", "option.bin.tmp-999999", true},
        {"a process id past int is not one we made", "option.bini.tmp-99999999999999999999", true},
    };
    for (const Case& c : cases) ASSERT_EQ(write_file_atomic(dir + "/" + c.name, {1}), 0) << c.name;
    EXPECT_EQ(remove_orphaned_temp_files(path, only_some_alive), 2);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dir + "/" + c.name), c.kept) << c.fault;

    // A relative path means the working directory, where the program keeps option.bini.
    ASSERT_EQ(write_file_atomic(dir + "/option.bini.tmp-123", {1}), 0);
    std::string saved = fs::current_path().string();
    fs::current_path(dir);
    EXPECT_EQ(remove_orphaned_temp_files("option.bini", only_some_alive), 1);
    fs::current_path(saved);
    EXPECT_FALSE(fs::exists(dir + "/option.bini.tmp-123"));
    EXPECT_EQ(remove_orphaned_temp_files(dir + "/missing/option.bini", only_some_alive), 0);
    fs::remove_all(dir);
}

}  // namespace
