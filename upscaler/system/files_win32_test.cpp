// Tests of the up-scaler's Windows file calls and the shared ones (common/files.h) as it uses them: Unicode names,
// the hidden temporary file and the replace that makes it visible.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/files.h"
#include "upscaler/system/files.h"
#include "common/wide_text_win32.h"

namespace {

class FilesWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t base[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, base), 0u);
        dir = wide_to_utf8(base) + "files_win32_test_" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(utf8_to_wide(dir).c_str(), nullptr));
    }
    void TearDown() override {
        for (const std::string& name : names()) remove_file(dir + "\\" + name);
        RemoveDirectoryW(utf8_to_wide(dir).c_str());
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW(utf8_to_wide(dir + "\\*").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) return out;
        do {
            const std::string name = wide_to_utf8(found.cFileName);
            if (name != "." && name != "..") out.push_back(name);
        } while (FindNextFileW(h, &found));
        FindClose(h);
        return out;
    }
    DWORD attributes(const std::string& path) { return GetFileAttributesW(utf8_to_wide(path).c_str()); }
    int write_temp(const std::string& temp, const std::string& text) {
        const int fd = temp_file_create(temp);
        if (fd < 0) return -1;
        if (file_write_all(fd, reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 0) return -1;
        return file_sync_close(fd);
    }
    std::string read(const std::string& path) {
        std::vector<unsigned char> bytes;
        if (read_whole_file(path, bytes) != 0) return "(unreadable)";
        return std::string(bytes.begin(), bytes.end());
    }

    std::string dir;
};

TEST_F(FilesWin32, UnicodeNamesRoundTrip) {
    // Faults guarded: a narrow (code page) call somewhere losing characters outside the ANSI page.
    for (const std::string name : {"\xE7\x8C\xAB \xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\x90\xB1.png", "plain.png"}) {
        const std::string target = dir + "\\" + name, temp = dir + "\\." + name + ".part";
        ASSERT_EQ(write_temp(temp, "picture"), 0) << name;
        ASSERT_EQ(replace_file(temp, target), 0) << name;
        EXPECT_EQ(read(target), "picture") << name;
        EXPECT_EQ(path_facts(target).kind, path_file) << name;
        std::FILE* f = open_file(target, "rb");
        EXPECT_NE(f, nullptr) << name;
        if (f != nullptr) std::fclose(f);
        EXPECT_EQ(names(), std::vector<std::string>{name});
        EXPECT_EQ(remove_file(target), 0);
    }
}

TEST_F(FilesWin32, TemporaryFileIsHiddenAndTheResultIsNot) {
    // Faults guarded: the half-written file showing in Explorer; the result staying hidden after the
    // move (a moved file keeps its attributes); an earlier output not replaced.
    const std::string target = dir + "\\out.png", temp = dir + "\\.out.png.part";
    ASSERT_EQ(write_temp(target, "old"), 0);
    const int fd = temp_file_create(temp);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(attributes(temp) & FILE_ATTRIBUTE_HIDDEN);
    ASSERT_EQ(file_write_all(fd, reinterpret_cast<const unsigned char*>("new"), 3), 0);
    ASSERT_EQ(file_sync_close(fd), 0);
    ASSERT_EQ(replace_file(temp, target), 0);
    EXPECT_EQ(read(target), "new");
    EXPECT_FALSE(attributes(target) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(names(), std::vector<std::string>{"out.png"});
}

TEST_F(FilesWin32, PlacingANewResultNeverReplacesAFileThatAppeared) {
    // Faults guarded: a file saved at the output name while the picture was made replaced (MOVEFILE_REPLACE_EXISTING);
    // the result left hidden, or the temporary file given up, when the name was taken; a stamp that cannot tell a
    // file written meanwhile from the one that was there.
    const std::string target = dir + "\\out.png", temp = dir + "\\.out.png.part";
    ASSERT_EQ(write_temp(temp, "result"), 0);
    ASSERT_EQ(write_temp(target, "theirs"), 0);
    const FileStamp before = file_stamp(target);
    EXPECT_TRUE(before.exists);
    EXPECT_EQ(rename_no_replace(temp, target), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read(target), "theirs");
    EXPECT_TRUE(attributes(temp) & FILE_ATTRIBUTE_HIDDEN) << "the temporary file did not stay out of sight";
    ASSERT_EQ(rename_no_replace(temp, dir + "\\out (2).png"), 0);
    EXPECT_EQ(read(dir + "\\out (2).png"), "result");
    EXPECT_FALSE(attributes(dir + "\\out (2).png") & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(file_stamp(target) == before);
    ASSERT_EQ(write_temp(target, "theirs, written again"), 0);
    EXPECT_FALSE(file_stamp(target) == before) << "a file written meanwhile passed for the one that was there";
    EXPECT_FALSE(file_stamp(dir + "\\none.png").exists);
}

TEST_F(FilesWin32, StaleTemporaryFileIsReplaced) {
    // Fault guarded: a hidden, read-only leftover of a killed run blocking every later conversion.
    const std::string temp = dir + "\\.out.png.part";
    ASSERT_EQ(write_temp(temp, "stale and longer"), 0);
    SetFileAttributesW(utf8_to_wide(temp).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    ASSERT_EQ(write_temp(temp, "fresh"), 0);
    EXPECT_EQ(read(temp), "fresh");
}

TEST_F(FilesWin32, TheTemporaryFileCarriesTheSystemsReason) {
    // Fault guarded: the temporary file beside an output under a regular file reported as a missing folder. The
    // reasons a read gives are common/files_win32_test.cpp's.
    ASSERT_EQ(write_temp(dir + "\\plain", "x"), 0);
    errno = 0;
    EXPECT_EQ(temp_file_create(dir + "\\plain\\.out.png.part"), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(path_facts(dir).kind, path_folder);
}

// Every file call on a path of over 300 units whose folders end in a dot. Windows' plain form drops a dot that ends a
// folder's name and stops at 260 units without the long-path setting; only the extended form, which the system
// reads literally, reaches these folders, so a call that handed the plain form over fails here on any Windows.
TEST_F(FilesWin32, LongPathsReachTheSystemInTheExtendedForm) {
    std::string deep = dir;
    std::vector<std::string> folders;
    while (utf8_to_wide(deep).size() < 300) {
        deep += "\\" + std::string(40, 'd') + ".";
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + utf8_to_wide(deep)).c_str(), nullptr)) << deep;
        folders.push_back(deep);
    }
    const std::string in = deep + "\\in.png", out = deep + "\\out.png", temp = deep + "\\.out.png.1.part";
    ASSERT_EQ(write_temp(in, "picture"), 0) << errno;
    EXPECT_EQ(path_facts(in).kind, path_file);
    EXPECT_EQ(path_facts(deep).kind, path_folder);
    EXPECT_EQ(read(in), "picture");
    std::FILE* f = open_file(in, "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const FileStamp stamp = file_stamp(in);
    EXPECT_TRUE(stamp.exists);
    EXPECT_TRUE(stamp == file_stamp(deep + "\\.\\in.png")) << "another spelling of the path another file";
    ASSERT_EQ(write_temp(temp, "result"), 0) << errno;
    EXPECT_EQ(replace_file(temp, out), 0) << errno;
    EXPECT_EQ(read(out), "result");
    const DWORD result = GetFileAttributesW(full_wide_path(out).c_str());
    ASSERT_NE(result, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(result & FILE_ATTRIBUTE_HIDDEN, 0u) << "the result stayed hidden";
    EXPECT_EQ(remove_file(in), 0) << errno;
    EXPECT_EQ(remove_file(out), 0) << errno;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        ASSERT_TRUE(RemoveDirectoryW((L"\\\\?\\" + utf8_to_wide(*it)).c_str())) << "left: " << *it;
}

TEST(SystemPath, LongPathsTakeTheExtendedForm) {
    // Faults guarded: a long path handed over plain (it stops at 260 units on a Windows without the long-path
    // setting); a relative one left relative, which the extended form cannot be; a short one changed.
    wchar_t cwd[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
    ASSERT_GT(n, 0u);
    std::wstring here(cwd, n);
    if (here.back() == L'\\') here.pop_back();
    const std::string name(300, 'n');
    struct Case {
        const char* fault;
        std::string path;
        std::wstring wanted;
    };
    const std::vector<Case> cases = {
        {"a short path changed", "C:\\a\\b.png", L"C:\\a\\b.png"},
        {"a short relative path made absolute", "b.png", L"b.png"},
        {"a long absolute path left plain", "C:\\x\\" + name, L"\\\\?\\C:\\x\\" + utf8_to_wide(name)},
        {"a long relative path left relative", "x\\..\\" + name, L"\\\\?\\" + here + L"\\" + utf8_to_wide(name)},
        {"an extended path changed", "\\\\?\\C:\\" + name, L"\\\\?\\C:\\" + utf8_to_wide(name)},
    };
    for (const Case& c : cases) EXPECT_EQ(full_wide_path(c.path), c.wanted) << c.fault;
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
    // Fault guarded: the models looked for beside the working directory instead of the program.
    const std::string folder = program_folder();
    EXPECT_EQ(path_facts(folder + "\\" + UPSCALER_EXE).kind, path_file) << folder;
}

}  // namespace
