// The working directory wrappers: exact paths of any length, refusals that leave the directory where it was.
#include "platform/services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(Services, WorkingDirectory) {
    char templ[] = "/tmp/services_test.XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string root = fs::canonical(templ).string();
    std::string saved = start_directory();
    std::string deep = root;
    for (int i = 0; i < 6; ++i) deep += "/" + std::string(100, 'a' + i);  // past 260 and any first guess of a buffer
    std::string japanese = root + "/日本語 フォルダ";
    fs::create_directories(deep);
    fs::create_directories(japanese);
    std::ofstream(root + "/file") << "x";

    struct Case {
        const char* fault;
        std::string dir;
        int result;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"a path of 600 bytes must be read back whole", deep, 0, deep},
        {"UTF-8 names must come back unchanged", japanese, 0, japanese},
        {"a path through a file fails and stays put", root + "/file/x", -1, japanese},
        {"an empty path fails instead of meaning here", "", -1, japanese},
        {"a NUL must not cut the path to another folder", root + std::string(1, '\0') + "/x", -1, japanese},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set_working_directory(c.dir), c.result) << c.fault;
        EXPECT_EQ(start_directory(), c.after) << c.fault;
    }
    set_working_directory(saved);
    fs::remove_all(root);
}

TEST(Services, MachineFacts) {
    EXPECT_GE(processor_count(), 1) << "a thread count is derived from it and must never be 0";
    if (sizeof(void*) == 8) {
        EXPECT_EQ(is_64bit_system(), 1) << "a 64-bit build would start the 32-bit up-scaler";
    }
}

}  // namespace
