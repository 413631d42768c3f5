// System services on Windows: the 64-bit probe, processors, the working directory by UTF-8 name, and where a
// portable and an installed copy keep their files.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "common/files.h"
#include "platform/process.h"
#include "platform/services.h"
#include "common/wide_text_win32.h"

namespace fs = std::filesystem;

namespace {

TEST(WindowsServices, MachineFacts) {
    // IsWow64Process alone says "no" in a 64-bit process, which would pick the 32-bit up-scaler.
    if (sizeof(void*) == 8) {
        EXPECT_EQ(is_64bit_system(), 1);
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(processor_count(), static_cast<int>(info.dwNumberOfProcessors));
    EXPECT_GE(processor_count(), 1);
}

TEST(WindowsServices, WorkingDirectoryByUnicodeName) {
    // Kept to be restored at the end: the test changes the directory of the whole process, and the
    // folder cannot be removed while it is the current one.
    const std::string before = start_directory();
    fs::path dir = fs::temp_directory_path() / fs::u8path("猫 写真 🐱 & %PATH%");
    fs::create_directories(dir);
    ASSERT_EQ(set_working_directory(dir.u8string()), 0);
    EXPECT_EQ(fs::u8path(start_directory()), dir) << "the name came back in another code page";
    EXPECT_EQ(set_working_directory(dir.u8string() + "\\none"), -1);
    EXPECT_EQ(fs::u8path(start_directory()), dir) << "a failed change moved the working directory";
    EXPECT_EQ(set_working_directory(std::string("C:\\\0x", 5)), -1) << "a NUL cut the name short";
    ASSERT_EQ(set_working_directory(before), 0);
    fs::remove_all(dir);
}

struct StartDirs {
    std::string program;
    std::string start;
    std::string failed;  // the start directory it could not make or enter
    std::string error;   // why, an errno value
};

// Runs the test child from folder and asks it where it keeps its files.
StartDirs start_dirs_of_copy_in(const fs::path& folder) {
    fs::copy_file(fs::current_path() / "test_child.exe", folder / "test_child.exe",
                  fs::copy_options::overwrite_existing);
    int error = 0;
    ChildProcess* c = child_start((folder / "test_child.exe").u8string(), {"start-dir"}, "C:\\", &error);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return {};
    while (child_poll(c, 1000, nullptr) == 1) {
    }
    std::string text = child_stderr_tail(c);
    child_release(c);
    std::vector<std::string> values(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            values.emplace_back();
        else if (text[i] != '\r')
            values.back() += static_cast<char>(std::stoi(text.substr(i++, 2), nullptr, 16));
    }
    return values.size() >= 4 ? StartDirs{values[0], values[1], values[2], values[3]} : StartDirs{};
}

TEST(WindowsServices, PortableAndInstalledStartDirectories) {
    fs::path folder = fs::temp_directory_path() / fs::u8path("程序 copy");
    fs::create_directories(folder);
    StartDirs portable = start_dirs_of_copy_in(folder);
    EXPECT_EQ(portable.program, "") << "a portable copy looks for its files elsewhere";
    EXPECT_EQ(fs::u8path(portable.start), folder) << "a portable copy keeps its files away from itself";

    { std::ofstream(folder / "installed.txt") << "installed\n"; }
    PWSTR local = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)));
    fs::path user = fs::path(local) / "mirelo_win_tandrup";
    CoTaskMemFree(local);
    StartDirs installed = start_dirs_of_copy_in(folder);
    EXPECT_EQ(fs::u8path(installed.program), folder) << "an installed copy lost its own files";
    EXPECT_EQ(fs::u8path(installed.start), user) << "an installed copy writes beside itself";
    EXPECT_TRUE(fs::is_directory(user));
    EXPECT_EQ(installed.failed, "");

    // A file where the user's folder should be: the copy stayed in whatever folder it was started from (here C:\)
    // and wrote option.bini, the log and output\ there without a word.
    fs::path kept = user.string() + ".kept-by-test";
    fs::rename(user, kept);
    { std::ofstream(user) << "a file in the way\n"; }
    StartDirs blocked = start_dirs_of_copy_in(folder);
    fs::remove(user);
    fs::rename(kept, user);
    EXPECT_EQ(fs::u8path(blocked.failed), user) << "the folder that could not be made went unreported";
    EXPECT_EQ(blocked.error, std::to_string(ENOTDIR)) << "a file in the folder's place is not told as such";
    EXPECT_EQ(fs::u8path(blocked.program), folder);
    fs::remove_all(folder);
}

}  // namespace
