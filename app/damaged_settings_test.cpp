// Checks what happens to option.bini when it was refused: moved aside when damaged, kept when unreadable.
#include "app/damaged_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/current_settings.h"
#include "bini/store.h"
#include "test_support/file_bytes.h"

namespace fs = std::filesystem;

namespace {

class DamagedSettingsTest : public ::testing::Test {
protected:
    fs::path dir, old_cwd;
    void SetUp() override {
        char name[] = "/tmp/mirelo_damaged_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        old_cwd = fs::current_path();
        fs::current_path(dir);
        conversion_settings = ConversionSettings{};
    }
    void TearDown() override {
        if (store_is_open(settings_handle)) store_close(settings_handle);
        settings_handle = -1;
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }
};

enum Kind { missing, good, damaged, folder };

struct Case {
    const char* fault;
    Kind kind;
    bool older_damaged;  // an option.bini.damaged from an earlier run lies there
    int result;
    bool moved;          // option.bini.damaged holds what option.bini held
    bool store_open;
};

TEST_F(DamagedSettingsTest, OnlyARefusedFileIsMovedAsideAndTheStoreOpensAfresh) {
    const std::string damaged_bytes = "this is not a settings file\n";
    const std::vector<Case> cases = {
        {"a damaged file left in place: nothing would ever be saved again", damaged, false, 1, true, true},
        {"an older damaged copy not replaced", damaged, true, 1, true, true},
        {"an unreadable file moved away", folder, false, 0, false, false},
        {"a good file touched", good, false, 0, false, true},
        {"a missing file made up", missing, false, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::remove_all("option.bini");
        fs::remove_all("option.bini.damaged");
        if (store_is_open(settings_handle)) store_close(settings_handle);
        if (c.kind == damaged) write_file("option.bini", damaged_bytes);
        if (c.kind == folder) fs::create_directory("option.bini");
        if (c.kind == good) {
            settings_handle = store_open();
            option_set_int("noise", 2);
            store_save(settings_handle);
            store_close(settings_handle);
        }
        if (c.older_damaged) write_file("option.bini.damaged", "older");
        const std::string good_bytes = c.kind == good ? read_file("option.bini") : "";
        settings_handle = store_open();
        conversion_settings.size = 1;  // what the run reads; the new store must hold it

        EXPECT_EQ(recover_damaged_settings(), c.result);
        EXPECT_EQ(store_is_open(settings_handle), c.store_open);
        if (c.moved) {
            EXPECT_EQ(read_file("option.bini.damaged"), damaged_bytes);
            EXPECT_FALSE(fs::exists("option.bini")) << "nothing is written before the exit";
            EXPECT_EQ(option_get_int("size", -99), 1) << "the fresh store lacks the settings in use";
            EXPECT_EQ(store_save(settings_handle), 0) << "the fresh store cannot be saved";
        } else {
            EXPECT_EQ(fs::exists("option.bini.damaged"), c.older_damaged);
        }
        if (c.kind == folder) {
            EXPECT_TRUE(fs::is_directory("option.bini"));
        }
        if (c.kind == good) {
            EXPECT_EQ(read_file("option.bini"), good_bytes);
        }
        EXPECT_EQ(recover_damaged_settings(), 0) << "a second call did more";
    }
}

// A folder that cannot take the renamed file: the damaged file stays, and nothing claims success.
TEST_F(DamagedSettingsTest, AMoveThatFailsLeavesTheFileAndSaysSo) {
    write_file("option.bini", "junk");
    fs::create_directory("option.bini.damaged");
    write_file("option.bini.damaged/keep", "x");  // a non-empty folder cannot be replaced by a rename
    settings_handle = store_open();
    EXPECT_EQ(recover_damaged_settings(), -1);
    EXPECT_EQ(read_file("option.bini"), "junk");
    EXPECT_FALSE(store_is_open(settings_handle));
}

}  // namespace
