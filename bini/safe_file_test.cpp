// Tests of whole-file reads, of the temporary-file-and-rename write and of the clean-up after a killed save.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/files.h"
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

// A save that cannot be made must say why, in the system's words, so that the user can be told.
TEST(SafeFile, AWriteThatFailsKeepsTheOldFileAndSaysWhy) {
    std::string dir = make_temp_dir();
    ASSERT_EQ(write_file_atomic(dir + "/plain", {1}), 0);
    fs::create_directories(dir + "/taken/inside");
    struct Case {
        const char* fault;
        std::string path;
        int error;
    };
    const std::vector<Case> cases = {
        {"a path through a regular file", dir + "/plain/option.bini", ENOTDIR},
        {"a folder where the file goes", dir + "/taken", EISDIR},
        {"a folder that is not there", dir + "/none/option.bini", ENOENT},
    };
    for (const Case& c : cases) {
        std::string why = "untouched";
        EXPECT_EQ(write_file_atomic(c.path, {5}, &why), -1) << c.fault;
        EXPECT_EQ(why, std::strerror(c.error)) << c.fault;
    }
    EXPECT_TRUE(fs::is_directory(dir + "/taken/inside"));
    EXPECT_EQ(file_bytes(dir + "/plain"), std::vector<uint8_t>{1});
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "temporary file left";
    std::string why = "untouched";
    EXPECT_EQ(write_file_atomic(dir + "/plain", {2}, &why), 0);
    EXPECT_EQ(why, "untouched") << "a good save gave a reason";

    std::vector<uint8_t> bytes;
    why.clear();
    EXPECT_EQ(read_whole_file(dir + "/taken", bytes, &why), -1);
    EXPECT_EQ(why, std::strerror(EISDIR)) << "an unreadable file gave no reason";
    fs::remove_all(dir);
}

// The write goes to the file at the link's end, in that file's folder. Fault guarded: a settings file kept
// elsewhere through a symbolic link replaced by a plain file, the link's target keeping the earlier settings.
struct LinkCase {
    const char* fault;
    std::vector<std::pair<std::string, std::string>> links;  // link name in the folder, what it holds
    std::string written;                                     // the file that must get the bytes; "" for none
    int error;                                               // 0, or the reason of the failure
};

TEST(SafeFile, AWriteThroughALinkWritesTheFileItNames) {
    const std::vector<LinkCase> cases = {
        {"a link to a file in another folder replaced by a file",
         {{"option.bini", "../real/settings"}},
         "real/settings",
         0},
        {"a link to a link replaced", {{"option.bini", "hop"}, {"hop", "../real/settings"}}, "real/settings", 0},
        {"a link by absolute name replaced", {{"option.bini", "ABS/real/settings"}}, "real/settings", 0},
        {"a dangling link into a folder that exists not followed", {{"option.bini", "../real/new"}}, "real/new", 0},
        {"a dangling link into a missing folder reported as saved", {{"option.bini", "../gone/new"}}, "", ENOENT},
        {"a dangling link through a regular file reported as saved",
         {{"option.bini", "../real/settings/new"}},
         "",
         ENOTDIR},
        {"a loop of links reported as saved", {{"option.bini", "back"}, {"back", "option.bini"}}, "", ELOOP},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.fault);
        std::string dir = make_temp_dir();
        fs::create_directories(dir + "/start");
        fs::create_directories(dir + "/real");
        ASSERT_EQ(write_file_atomic(dir + "/real/settings", {1}), 0);
        ASSERT_EQ(chmod((dir + "/real/settings").c_str(), 0640), 0);
        for (const auto& link : c.links) {
            std::string target = link.second;
            if (target.compare(0, 3, "ABS") == 0) target = dir + target.substr(3);
            fs::create_symlink(target, dir + "/start/" + link.first);
        }
        std::string why;
        EXPECT_EQ(write_file_atomic(dir + "/start/option.bini", {7, 8}, &why), c.error == 0 ? 0 : -1);
        EXPECT_TRUE(fs::is_symlink(dir + "/start/option.bini")) << "the link itself was replaced";
        if (c.error != 0) {
            EXPECT_EQ(why, std::strerror(c.error));
        }
        if (!c.written.empty()) {
            EXPECT_EQ(file_bytes(dir + "/" + c.written), (std::vector<uint8_t>{7, 8}));
        }
        if (c.written != "real/settings") {
            EXPECT_EQ(file_bytes(dir + "/real/settings"), std::vector<uint8_t>{1});
        }
        struct stat st;
        if (c.written == "real/settings" && stat((dir + "/real/settings").c_str(), &st) == 0) {
            EXPECT_EQ(st.st_mode & 07777, 0640u) << "the target's mode was lost";
        }
        size_t in_real = std::distance(fs::directory_iterator(dir + "/real"), fs::directory_iterator());
        EXPECT_EQ(in_real, c.written == "real/new" ? 2u : 1u) << "temporary file left beside the target";
        EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/start"), fs::directory_iterator()),
                  static_cast<long>(c.links.size()))
            << "temporary file left beside the link";
        fs::remove_all(dir);
    }
}

// A second damaged settings file must not take the place of the first one kept.
TEST(SafeFile, RenameNoReplaceLeavesAnExistingFile) {
    std::string dir = make_temp_dir();
    ASSERT_EQ(write_file_atomic(dir + "/a", {1}), 0);
    ASSERT_EQ(write_file_atomic(dir + "/b", {2}), 0);
    EXPECT_EQ(rename_no_replace(dir + "/a", dir + "/b"), -1) << "an existing file was replaced";
    EXPECT_EQ(file_bytes(dir + "/a"), std::vector<uint8_t>{1});
    EXPECT_EQ(file_bytes(dir + "/b"), std::vector<uint8_t>{2});
    EXPECT_EQ(rename_no_replace(dir + "/a", dir + "/c"), 0);
    EXPECT_FALSE(fs::exists(dir + "/a"));
    EXPECT_EQ(file_bytes(dir + "/c"), std::vector<uint8_t>{1});
    EXPECT_EQ(rename_no_replace(dir + "/none", dir + "/d"), -1);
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

    // Through a link the saves write beside the file at its end, so that is where a killed one left its file.
    fs::create_directories(dir + "/real");
    fs::create_symlink("real/settings", dir + "/linked.bini");
    ASSERT_EQ(write_file_atomic(dir + "/real/settings.tmp-999999", {1}), 0);
    EXPECT_EQ(remove_orphaned_temp_files(dir + "/linked.bini", only_some_alive), 1);
    EXPECT_FALSE(fs::exists(dir + "/real/settings.tmp-999999")) << "a killed save through a link left its file";
    fs::remove_all(dir);
}

}  // namespace
