// A test's own folder under /tmp, made fresh for each test and removed with all it holds; and the start directory of
// the tests that run the stand-in up-scaler, made in such a folder. POSIX only: the Windows tests make theirs apart.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "convert/conversion_settings.h"

// A new empty folder under /tmp whose name begins with prefix, by its canonical path (the code under test builds the
// paths a test compares from it); "" when none can be made.
inline std::string make_temp_folder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + ".XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) return std::string();
    std::error_code ec;
    std::string canonical = std::filesystem::canonical(pattern, ec).string();
    return ec ? std::string() : canonical;
}

// A fixture whose test works in dir.
class TempFolderTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = make_temp_folder("mirelo_test");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

// A fixture with a start directory that holds the stand-in up-scaler where the program looks for its own, and a
// pictures folder beside it, both in root; and the settings of a run from that start directory.
class StartFolderTest : public ::testing::Test {
protected:
    std::string root, start, pics;
    ConversionSettings settings;

    // start_name is the start directory's name in root; settings are pointed at it, on a 64-bit system, whose
    // up-scaler's name the stand-in takes. The fixture's SetUp calls this under ASSERT_NO_FATAL_FAILURE.
    void make_start_folder(const std::string& prefix, const std::string& stand_in,
                           const std::string& start_name = "start") {
        root = make_temp_folder(prefix);
        ASSERT_FALSE(root.empty());
        start = root + "/" + start_name;
        pics = root + "/pics";
        std::filesystem::create_directories(pics);
        install_stand_in(stand_in);
        settings.start_dir = start;
        settings.is_64bit_os = 1;
    }

    // Puts stand_in (back) where the program looks for its up-scaler.
    void install_stand_in(const std::string& stand_in) {
        std::filesystem::create_directories(start + "/mirelo-converter");
        std::filesystem::copy_file(stand_in, start + "/mirelo-converter/mirelo-converter_x64",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    void TearDown() override { std::filesystem::remove_all(root); }
};
