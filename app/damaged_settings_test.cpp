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
#include "test_support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Runs recover_damaged_settings on real files and checks both what is left on disk and what the
// settings store holds afterwards. Because option.bini is a relative name, the fixture makes a
// fresh temporary folder the current directory for the length of a test. A test lays out the
// files, opens the store as a start of the program would, makes the call, then compares names,
// bytes and settings. The store handle and conversion_settings are shared by the whole process, so
// the fixture resets both between tests.
class DamagedSettingsTest : public ::testing::Test {
protected:
    fs::path dir, old_cwd;
    void SetUp() override {
        dir = make_temp_folder("mirelo_damaged");
        ASSERT_FALSE(dir.empty());
        old_cwd = fs::current_path();
        fs::current_path(dir);
        conversion_settings = ConversionSettings{};
    }
    void TearDown() override {
        // The store is closed and the old directory restored before the folder goes, since some
        // systems refuse to delete a current directory.
        if (store_is_open(settings_handle)) store_close(settings_handle);
        settings_handle = -1;
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }
};

// What lies at option.bini before the call; folder plays the part of a file that cannot be read.
enum Kind { missing, good, damaged, folder };

struct Case {
    const char* fault;
    Kind kind;
    int older_copies;  // option.bini.damaged, .2, ... from earlier runs lie there
    int result;
    std::string kept_as;  // the copy that holds what option.bini held; "" for none
    // Expected after the call; a good or missing file already left the store open before it.
    bool store_open;
};

TEST_F(DamagedSettingsTest, OnlyARefusedFileIsMovedAsideAndTheStoreOpensAfresh) {
    const std::string damaged_bytes = "this is not a settings file\n";
    const std::vector<Case> cases = {
        {"a damaged file left in place: nothing would ever be saved again", damaged, 0, 1, "option.bini.damaged", true},
        {"a second damaged file replaced the first copy", damaged, 1, 1, "option.bini.damaged.2", true},
        {"a third damaged file replaced an earlier copy", damaged, 2, 1, "option.bini.damaged.3", true},
        {"an unreadable file moved away", folder, 0, 0, "", false},
        {"a good file touched", good, 0, 0, "", true},
        {"a missing file made up", missing, 0, 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The cases share one folder, so a copy left by one would count as an older copy in the
        // next.
        for (const char* name :
             {"option.bini", "option.bini.damaged", "option.bini.damaged.2", "option.bini.damaged.3"})
            fs::remove_all(name);
        if (store_is_open(settings_handle)) store_close(settings_handle);
        if (c.kind == damaged) write_file("option.bini", damaged_bytes);
        if (c.kind == folder) fs::create_directory("option.bini");
        // Written through the store itself, so that its contents are surely accepted on the next
        // open.
        if (c.kind == good) {
            settings_handle = store_open();
            option_set_int("noise", 2);
            store_save(settings_handle);
            store_close(settings_handle);
        }
        // Filling the first names in order decides the next free one: with two older copies,
        // .damaged and .damaged.2 are taken and the move must end at .damaged.3. Their contents
        // differ, so a replaced or swapped copy shows.
        const std::vector<std::string> older = {"option.bini.damaged", "option.bini.damaged.2"};
        for (int i = 0; i < c.older_copies; i++) write_file(older[i], "older " + older[i]);
        const std::string good_bytes = c.kind == good ? read_file("option.bini") : "";
        // Opened only after the files lie there, because the call acts on a store that this open
        // left closed.
        settings_handle = store_open();
        conversion_settings.size = 1;  // what the run reads; the new store must hold it

        std::string kept_as = "untouched";
        EXPECT_EQ(recover_damaged_settings(&kept_as), c.result);
        EXPECT_EQ(store_is_open(settings_handle), c.store_open);
        for (int i = 0; i < c.older_copies; i++) EXPECT_EQ(read_file(older[i]), "older " + older[i]);
        if (!c.kept_as.empty()) {
            EXPECT_EQ(kept_as, c.kept_as) << "the copy made is not the one named";
            EXPECT_EQ(read_file(c.kept_as), damaged_bytes);
            EXPECT_FALSE(fs::exists("option.bini")) << "nothing is written before the exit";
            // -99 cannot be mistaken for the 1 set above.
            EXPECT_EQ(option_get_int("size", -99), 1) << "the fresh store lacks the settings in use";
            EXPECT_EQ(store_save(settings_handle), 0) << "the fresh store cannot be saved";
        } else {
            // Without a move, a copy may exist only if the case put it there.
            EXPECT_EQ(fs::exists("option.bini.damaged"), c.older_copies > 0);
        }
        if (c.kind == folder) {
            EXPECT_TRUE(fs::is_directory("option.bini"));
        }
        if (c.kind == good) {
            EXPECT_EQ(read_file("option.bini"), good_bytes);
        }
        // After a move the fresh store is open, which alone ends the call with 0; the folder case
        // still has a closed store and must be turned down as not refused for its contents.
        EXPECT_EQ(recover_damaged_settings(&kept_as), 0) << "a second call did more";
    }
}

// Ninety-nine copies of earlier runs (option.bini.damaged a folder among them): the numbers stopped at 99, the file
// stayed, and no change was ever saved again. They go on, and no copy is replaced.
TEST_F(DamagedSettingsTest, NinetyNineCopiesDoNotStopTheMoveAside) {
    write_file("option.bini", "junk");
    // A folder takes the name as well as a file does, and the file inside shows later that it was
    // not replaced.
    fs::create_directory("option.bini.damaged");
    write_file("option.bini.damaged/keep", "x");
    // With the folder this makes 99 taken names, so the first free number is 100.
    for (int n = 2; n <= 99; n++) write_file("option.bini.damaged." + std::to_string(n), "older");
    settings_handle = store_open();
    conversion_settings.eng = 1;
    std::string kept_as;
    EXPECT_EQ(recover_damaged_settings(&kept_as), 1);
    EXPECT_EQ(kept_as, "option.bini.damaged.100");
    EXPECT_EQ(read_file("option.bini.damaged.100"), "junk");
    for (int n = 2; n <= 99; n++) EXPECT_EQ(read_file("option.bini.damaged." + std::to_string(n)), "older") << n;
    EXPECT_EQ(read_file("option.bini.damaged/keep"), "x");
    EXPECT_EQ(why_damaged_settings_stay(), "");
    ASSERT_TRUE(store_is_open(settings_handle));
    EXPECT_EQ(store_save(settings_handle), 0) << "the settings are not saved again";
    store_close(settings_handle);
    // Reading through a newly opened store proves that the setting reached the file and not just
    // memory.
    settings_handle = store_open();
    EXPECT_EQ(option_get_int("eng", -99), 1) << "the saved file lacks the settings in use";
}

}  // namespace
