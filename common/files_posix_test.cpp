// What a path names, a folder's entries, and removing and making by name: links told from what they name, devices
// and pipes never taken for files, and the failures that must not pass for success.
#include "common/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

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

// A socket bound at path, closed again: the name stays, as a socket. 0, or -1.
int make_socket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
    return bound;
}

TEST_F(PosixFiles, WhatAPathNames) {
    ASSERT_EQ(mknod((dir + "/null").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0) << "tests run as root";
    ASSERT_EQ(mknod((dir + "/disk").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0) << "tests run as root";
    ASSERT_EQ(make_socket(dir + "/socket"), 0) << std::strerror(errno);
    fs::create_symlink(dir + "/fifo", dir + "/fifo link");
    struct Case {
        const char* fault;
        std::string path;
        bool follow;
        PathKind kind;
        uint64_t size;
        PathOther other;  // what the up-scaler's messages name
    };
    const std::vector<Case> cases = {
        {"a file's size lost", dir + "/file", true, path_file, 5, other_none},
        {"a folder taken for a file", dir + "/folder", true, path_folder, 0, other_none},
        {"a link not followed to its file", dir + "/file link", true, path_file, 5, other_none},
        {"a link followed when asked not to", dir + "/file link", false, path_link, 0, other_none},
        {"a link to a folder not seen as a link", dir + "/folder link", false, path_link, 0, other_none},
        {"a dangling link taken for something", dir + "/dangling", true, path_missing, 0, other_none},
        {"a pipe taken for a file (reading it would wait)", dir + "/fifo", true, path_other, 0, other_fifo},
        {"a link to a pipe not followed to it", dir + "/fifo link", true, path_other, 0, other_fifo},
        {"a character device not told as one", dir + "/null", true, path_other, 0, other_char_device},
        {"a block device not told as one", dir + "/disk", true, path_other, 0, other_block_device},
        {"a socket not told as one", dir + "/socket", true, path_other, 0, other_socket},
        {"a missing file found", dir + "/none", true, path_missing, 0, other_none},
        {"a path through a regular file found", dir + "/file/x", true, path_missing, 0, other_none},
    };
    for (const Case& c : cases) {
        PathFacts facts = path_facts(c.path, c.follow);
        EXPECT_EQ(facts.kind, c.kind) << c.fault;
        EXPECT_EQ(facts.size, c.size) << c.fault;
        EXPECT_EQ(facts.other, c.other) << c.fault;
    }
    // A rewrite of the same length is still told apart by its time.
    const int64_t before = path_facts(dir + "/file").modified;
    usleep(20000);
    std::ofstream(dir + "/file") << "54321";
    EXPECT_NE(path_facts(dir + "/file").modified, before);
}

// A stamp says which file a path names, however it is spelt or linked, and whether it changed: the up-scaler's
// output, its input and the front end's queue and folder walk are told apart so.
TEST_F(PosixFiles, WhichFileAPathNames) {
    std::ofstream(dir + "/other") << "12345";
    const FileStamp file = file_stamp(dir + "/file");
    ASSERT_TRUE(file.exists);
    EXPECT_EQ(file.size, 5u);
    struct Case {
        const char* fault;
        std::string path;
        bool same;
    };
    const std::vector<Case> cases = {
        {"a link to the file taken for another file", dir + "/file link", true},
        {"another spelling taken for another file", dir + "/folder/../file", true},
        {"another file of the same size taken for this one", dir + "/other", false},
        {"a folder taken for the file", dir + "/folder", false},
    };
    for (const Case& c : cases) {
        const FileStamp stamp = file_stamp(c.path);
        EXPECT_TRUE(stamp.exists) << c.fault;
        EXPECT_EQ(stamp.identity == file.identity, c.same) << c.fault;
    }
    EXPECT_TRUE(file_stamp(dir + "/folder link").identity == file_stamp(dir + "/folder").identity)
        << "a link to a folder taken for another folder";
    EXPECT_FALSE(file_stamp(dir + "/none").exists) << "a missing file found";
    EXPECT_FALSE(file_stamp(dir + "/dangling").exists) << "a dangling link found";
    EXPECT_TRUE(file_stamp(dir + "/none").identity == FileIdentity()) << "a missing file given an identity";
    // A rewrite of the same length, in place, is the same file changed.
    usleep(20000);
    std::ofstream(dir + "/file") << "54321";
    const FileStamp rewritten = file_stamp(dir + "/file");
    EXPECT_TRUE(rewritten.identity == file.identity);
    EXPECT_FALSE(rewritten == file) << "a file written meanwhile passed for the one that was there";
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

// Only a file is read whole: a pipe would wait for a writer that may never come and a device may never end, so both
// are refused as soon as they are opened, unread. The settings file and the up-scaler's pictures are read so.
TEST_F(PosixFiles, AWholeFileReadTakesOnlyAFile) {
    ASSERT_EQ(mknod((dir + "/null").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0) << "tests run as root";
    struct Case {
        const char* fault;
        std::string path;
        int result;
        int error;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"a file's bytes lost", dir + "/file", 0, 0, ""},
        {"a link not followed to its file", dir + "/file link", 0, 0, ""},
        {"a pipe opened and read (it waits for a writer)", dir + "/fifo", -1, 0, "not a file but a named pipe (FIFO)"},
        {"a device read as a file", dir + "/null", -1, 0, "not a file but a character device"},
        {"a folder read as an empty file", dir + "/folder", -1, EISDIR, std::strerror(EISDIR)},
        {"a missing file not told from an unreadable one", dir + "/none", 1, ENOENT, std::strerror(ENOENT)},
        {"a path through a regular file not missing", dir + "/file/x", 1, ENOTDIR, std::strerror(ENOTDIR)},
    };
    // Should the pipe be opened to wait for a writer, one comes, so that the case fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            const int fd = open((dir + "/fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) close(fd);
            usleep(10000);
        }
    });
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes{9};
        std::string why;
        errno = -1;
        EXPECT_EQ(read_whole_file(c.path, bytes, &why), c.result) << c.fault;
        EXPECT_EQ(why, c.why) << c.fault;
        if (c.result != 0) {
            EXPECT_EQ(errno, c.error) << c.fault;
            EXPECT_TRUE(bytes.empty()) << c.fault;
        } else {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "12345") << c.fault;
        }
    }
    done = true;
    writer.join();
}

TEST_F(PosixFiles, RemovingAndMakingSayWhetherTheyDidIt) {
    EXPECT_EQ(remove_file(dir + "/folder link"), 0);
    EXPECT_EQ(path_facts(dir + "/folder").kind, path_folder) << "removing a link removed what it names";
    errno = 0;
    EXPECT_EQ(remove_file(dir + "/folder"), -1) << "a folder removed as a file";
    EXPECT_EQ(errno, EISDIR) << "no reason for the message";
    errno = 0;
    EXPECT_EQ(remove_file(dir + "/none"), -1) << "a missing file's removal reported as done";
    EXPECT_EQ(errno, ENOENT) << "no reason for the message";
    EXPECT_EQ(remove_file(dir + "/file"), 0);
    EXPECT_EQ(path_facts(dir + "/file").kind, path_missing);

    EXPECT_EQ(make_folder(dir + "/new"), 0);
    EXPECT_EQ(make_folder(dir + "/new"), 0) << "a folder already there is no failure";
    EXPECT_EQ(make_folder(dir + "/fifo"), -1) << "a pipe in the way passed for a folder";
    EXPECT_EQ(make_folder(dir + "/a/b"), -1) << "a missing parent made or ignored";
}

}  // namespace
