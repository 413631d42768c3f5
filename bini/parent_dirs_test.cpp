// Tests of creating the folders a settings file path names.
#include <filesystem>

#include <gtest/gtest.h>

#include "bini/bini_codec.h"
#include "bini/test_images.h"

namespace fs = std::filesystem;

namespace {

// Runs make_parent_dirs in a fresh temporary folder and checks which folders exist afterwards. The
// folders above the tested path exist already, so the walk also has to pass over those without
// failing.
TEST(MakeParentDirs, CreatesEachFolderPrefixAndNothingElse) {
    struct Case {
        const char* fault;
        const char* existing;  // made before the call, or nullptr
        const char* path;
        std::vector<const char*> folders;  // that must exist afterwards
        std::vector<const char*> absent;
    };
    // A folder is made at each separator, so the part after the last one is never created: c.bini
    // must be absent, while the u of "t/u/" must be a folder. With a backslash the whole text is
    // one name on POSIX.
    const std::vector<Case> cases = {
        {"nested folders not created shortest first", nullptr, "a/b/c.bini", {"a", "a/b"}, {"a/b/c.bini"}},
        {"name without a folder created something", nullptr, "option.bini", {}, {"option.bini"}},
        {"existing folder stopped the walk", "a", "a/x/y/z.bini", {"a/x", "a/x/y"}, {"a/x/y/z.bini"}},
        {"backslash taken as a separator", nullptr, "p\\q.bini", {}, {"p\\", "p\\q.bini"}},
        {"trailing separator ignored", nullptr, "t/u/", {"t", "t/u"}, {}},
    };
    for (const auto& c : cases) {
        std::string dir = make_temp_dir();
        if (c.existing != nullptr) fs::create_directory(dir + "/" + c.existing);
        make_parent_dirs(dir + "/" + c.path);
        for (const char* f : c.folders) EXPECT_TRUE(fs::is_directory(dir + "/" + f)) << c.fault << ": " << f;
        for (const char* a : c.absent) EXPECT_FALSE(fs::exists(dir + "/" + a)) << c.fault << ": " << a;
        // With no folder expected, nothing at all may appear, including names the absent list does
        // not mention.
        if (c.folders.empty()) {
            EXPECT_TRUE(fs::is_empty(dir)) << c.fault;
        }
        fs::remove_all(dir);
    }
}

// Creating a folder below a regular file fails, and that error has to be dropped.
TEST(MakeParentDirs, PathThroughAFileIsIgnored) {
    std::string dir = make_temp_dir();
    FILE* f = std::fopen((dir + "/file").c_str(), "wb");
    std::fclose(f);
    make_parent_dirs(dir + "/file/sub/x.bini");  // must neither throw nor replace the file
    EXPECT_TRUE(fs::is_regular_file(dir + "/file"));
    fs::remove_all(dir);
}

}  // namespace
