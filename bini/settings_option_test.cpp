// Tests of the settings accessors over settings_handle and of "option.bini" in the working directory.
#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

#include "bini/store.h"
#include "bini/test_images.h"

namespace {

// Checks the integer accessors through the global settings_handle, and opening and saving the
// default file by its relative name. SetUp moves the process into a fresh temporary folder, so
// "option.bini" resolves there; each test then puts its own handle into settings_handle. TearDown
// closes that store if it is open and puts back the global and the folder. Handle and working
// directory belong to the whole process, so these tests must not run side by side in threads.
class SettingsOption : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir = std::filesystem::current_path();
        dir = make_temp_dir();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        if (store_is_open(settings_handle)) store_close(settings_handle);
        settings_handle = -1;
        // Leave the folder before deleting it: with its working directory gone, the process could
        // not resolve relative paths or ask for current_path().
        std::filesystem::current_path(old_dir);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path old_dir;
    std::string dir;
};

TEST_F(SettingsOption, WithoutAStoreReadsDefaultsAndRefusesWrites) {
    // 12345 is a number draw_handle could give, but no store is open under it.
    for (int handle : {-1, 0, 12345}) {
        settings_handle = handle;
        EXPECT_EQ(option_get_int("size", 3), 3) << "handle " << handle;
        EXPECT_EQ(option_set_int("size", 1), -1) << "handle " << handle;
        EXPECT_EQ(store_save(settings_handle), -1) << "handle " << handle;
    }
    EXPECT_FALSE(std::filesystem::exists("option.bini")) << "a write without a store made a file";
}

TEST_F(SettingsOption, FirstRunThenSecondRun) {
    settings_handle = store_open();
    ASSERT_GT(settings_handle, 0) << "missing option.bini refused";
    EXPECT_FALSE(std::filesystem::exists("option.bini")) << "open created the file";
    EXPECT_EQ(option_get_int("size", 3), 3);
    EXPECT_EQ(option_set_int("size", 2), 0);
    EXPECT_EQ(option_set_int("eng", 1), 0);
    ASSERT_EQ(store_save(settings_handle), 0);
    // Closing drops the store from memory, so the values read after the second open can only come
    // from the file.
    store_close(settings_handle);
    EXPECT_TRUE(std::filesystem::exists("option.bini"));

    settings_handle = store_open();
    ASSERT_GT(settings_handle, 0);
    EXPECT_EQ(option_get_int("size", 3), 2) << "saved setting not read back";
    EXPECT_EQ(option_get_int("eng", 0), 1);
    EXPECT_EQ(option_get_int("noise", 0), 0);
    EXPECT_EQ(store_from_handle(settings_handle)->file_name, "option.bini");
}

TEST_F(SettingsOption, RejectedFileIsNeverOverwritten) {
    std::vector<uint8_t> foreign{'n', 'o', 't', ' ', 'a', ' ', 's', 'e', 't', 't', 'i', 'n', 'g', 's', ' ', 'f', 'i',
                                 'l', 'e', ' ', 'a', 't', ' ', 'a', 'l', 'l', ',', ' ', 'n', 'o', 'p', 'e', '!'};
    FILE* f = std::fopen("option.bini", "wb");
    std::fwrite(foreign.data(), 1, foreign.size(), f);
    std::fclose(f);
    settings_handle = store_open();
    EXPECT_EQ(settings_handle, -1);
    EXPECT_EQ(option_get_int("size", 3), 3);
    EXPECT_EQ(option_set_int("size", 1), -1);
    // The handle is -1, so the save fails at the lookup, before it touches a file.
    EXPECT_EQ(store_save(settings_handle), -1);
    EXPECT_EQ(file_bytes("option.bini"), foreign) << "rejected file overwritten";
}

}  // namespace
