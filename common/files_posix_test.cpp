// What a path names, a folder's entries, and removing and making by name: links told from what they name, devices
// and pipes never taken for files, and the failures that must not pass for success.
#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class PosixFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/files_posix_test.XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        std::ofstream(dir + "/file") << "12345";
        fs::create_directory(dir + "/folder");
        fs::create_symlink(dir + "/file", dir + "/file link");
        fs::create_symlink(dir + "/folder", dir + "/folder link");
        fs::create_symlink(dir + "/gone", dir + "/dangling");
        ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_F(PosixFiles, WhatAPathNames) {
    struct Case {
        const char* fault;
        std::string path;
        bool follow;
        PathKind kind;
        uint64_t size;
    };
    const std::vector<Case> cases = {
        {"a file's size lost", dir + "/file", true, path_file, 5},
        {"a folder taken for a file", dir + "/folder", true, path_folder, 0},
        {"a link not followed to its file", dir + "/file link", true, path_file, 5},
        {"a link followed when asked not to", dir + "/file link", false, path_link, 0},
        {"a link to a folder not seen as a link", dir + "/folder link", false, path_link, 0},
        {"a dangling link taken for something", dir + "/dangling", true, path_missing, 0},
        {"a pipe taken for a file (reading it would wait)", dir + "/fifo", true, path_other, 0},
        {"a missing file found", dir + "/none", true, path_missing, 0},
        {"a path through a regular file found", dir + "/file/x", true, path_missing, 0},
    };
    for (const Case& c : cases) {
        PathFacts facts = path_facts(c.path, c.follow);
        EXPECT_EQ(facts.kind, c.kind) << c.fault;
        EXPECT_EQ(facts.size, c.size) << c.fault;
    }
    // A rewrite of the same length is still told apart by its time.
    const int64_t before = path_facts(dir + "/file").modified;
    usleep(20000);
    std::ofstream(dir + "/file") << "54321";
    EXPECT_NE(path_facts(dir + "/file").modified, before);
}

TEST_F(PosixFiles, AFoldersEntriesAsItsListingTellsThem) {
    std::vector<FolderEntry> entries;
    std::string why;
    ASSERT_EQ(list_folder(dir, &entries, &why), 0) << why;
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    std::vector<std::pair<std::string, PathKind>> seen;
    for (const FolderEntry& e : entries) seen.push_back({e.name, e.kind});
    const std::vector<std::pair<std::string, PathKind>> wanted = {
        {"dangling", path_link},  {"fifo", path_other},    {"file", path_file},
        {"file link", path_link}, {"folder", path_folder}, {"folder link", path_link},
    };
    EXPECT_EQ(seen, wanted) << "'.' or '..' listed, a link followed, or a pipe taken for a file";
    EXPECT_EQ(list_folder(dir + "/none", &entries, &why), -1);
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_EQ(list_folder(dir + "/file", &entries, &why), -1) << "a file listed as a folder";
    EXPECT_EQ(why, "Not a directory");
}

TEST_F(PosixFiles, RemovingAndMakingSayWhetherTheyDidIt) {
    EXPECT_EQ(remove_file(dir + "/folder link"), 0);
    EXPECT_EQ(path_facts(dir + "/folder").kind, path_folder) << "removing a link removed what it names";
    EXPECT_EQ(remove_file(dir + "/folder"), -1) << "a folder removed as a file";
    EXPECT_EQ(remove_file(dir + "/none"), -1) << "a missing file's removal reported as done";
    EXPECT_EQ(remove_file(dir + "/file"), 0);
    EXPECT_EQ(path_facts(dir + "/file").kind, path_missing);

    EXPECT_EQ(make_folder(dir + "/new"), 0);
    EXPECT_EQ(make_folder(dir + "/new"), 0) << "a folder already there is no failure";
    EXPECT_EQ(make_folder(dir + "/fifo"), -1) << "a pipe in the way passed for a folder";
    EXPECT_EQ(make_folder(dir + "/a/b"), -1) << "a missing parent made or ignored";
}

}  // namespace
