// Files by UTF-8 name on Windows: names outside any ANSI code page, whole-file reads, the crash-safe write and
// the replacing rename, and paths too long for the plain form.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "common/files.h"
#include "common/wide_text_win32.h"

namespace fs = std::filesystem;

namespace {

class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = "files 猫 写真 🐱 " + std::to_string(std::random_device{}());
        dir = path_text(fs::temp_directory_path() / fs_path(name));
        fs::create_directories(fs_path(dir));
    }
    void TearDown() override { fs::remove_all(fs_path(dir)); }
    std::string at(const std::string& name) const { return dir + "\\" + name; }
    std::string dir;
};

// A call on a path and what it must give: its result and, for a failure, the errno that names the reason.
struct Outcome {
    const char* fault;
    std::string path;
    int result;
    int error;
};

TEST_F(WindowsFiles, UnicodeNamesSurviveThePathType) {
    const std::string name = at("猫 写真 🐱.bini");
    EXPECT_EQ(path_text(fs_path(name)), name);
    EXPECT_EQ(path_text(fs_path(name).filename()), "猫 写真 🐱.bini");
    ASSERT_EQ(write_file_atomic(name, {1, 2, 3}), 0);
    EXPECT_TRUE(fs::exists(fs_path(name))) << "written under a name in another code page";
}

// The errno of a failure is what the up-scaler's messages name; a device name is refused unopened (reading CON would
// wait for typing), with errno 0 and the words of what it is.
TEST_F(WindowsFiles, ReadTellsMissingFromUnreadable) {
    std::vector<uint8_t> bytes{1};
    std::vector<uint8_t> big(200000, 7);  // more than one read chunk
    ASSERT_EQ(write_file_atomic(at("大きい"), big), 0);
    ASSERT_EQ(write_file_atomic(at("plain"), {1}), 0);
    fs::create_directory(fs_path(at("フォルダ")));
    const std::vector<Outcome> cases = {
        {"missing file reported as unreadable", at("なし"), 1, ENOENT},
        {"path through a missing folder not missing", at("なし\\x"), 1, ENOENT},
        {"path through a regular file reported as a missing folder", at("plain\\x"), 1, ENOTDIR},
        {"folder read as an empty file", at("フォルダ"), -1, EISDIR},
        {"a device name read as an empty file", at("nul.png"), -1, 0},
        {"a device name in another case read", at("Nul"), -1, 0},
        {"a device path read", "\\\\.\\NUL", -1, 0},
        {"long file cut at a chunk", at("大きい"), 0, 0},
    };
    for (const Outcome& c : cases) {
        std::string why;
        errno = -1;
        EXPECT_EQ(read_whole_file(c.path, bytes, &why), c.result) << c.fault;
        if (c.result != 0) {
            EXPECT_EQ(errno, c.error) << c.fault;
            EXPECT_FALSE(why.empty()) << c.fault << ": no reason";
        }
    }
    EXPECT_EQ(bytes, big);
    std::string why;
    EXPECT_EQ(read_whole_file(at("nul.png"), bytes, &why), -1);
    EXPECT_EQ(why, "not a file but a device name reserved by Windows");
}

// Asked about a device name or a device path, the system answers for the device: such a path is no file and has no
// stamp, and says what it is for the up-scaler's messages.
TEST_F(WindowsFiles, DeviceNamesAreNoFiles) {
    ASSERT_EQ(write_file_atomic(at("猫.png"), {1, 2}), 0);
    struct Case {
        const char* fault;
        std::string path;
        PathKind kind;
        PathOther other;
    };
    const std::vector<Case> cases = {
        {"a file taken for a device", at("猫.png"), path_file, other_none},
        {"a folder taken for a device", dir, path_folder, other_none},
        {"a device name with an extension taken for a file", at("con.png"), path_other, other_reserved_name},
        {"a device name in another case taken for a file", at("Nul"), path_other, other_reserved_name},
        {"a device name with trailing blanks taken for a file", at("COM1.tar.gz "), path_other, other_reserved_name},
        {"a device path taken for a file", "\\\\.\\NUL", path_other, other_unknown},
    };
    for (const Case& c : cases) {
        const PathFacts facts = path_facts(c.path);
        EXPECT_EQ(facts.kind, c.kind) << c.fault;
        EXPECT_EQ(facts.other, c.other) << c.fault;
        EXPECT_EQ(file_stamp(c.path).exists, c.kind != path_other) << c.fault;
    }
    EXPECT_EQ(file_stamp(at("猫.png")).size, 2u);
}

// Removing by name: a file, also a read-only one (a leftover the clean-up must not stop at), never a folder (whose
// attributes stay as they were), and every failure with its errno for the message that names it.
TEST_F(WindowsFiles, RemovingTakesFilesAndSaysWhyNot) {
    ASSERT_EQ(write_file_atomic(at("読み取り専用"), {1}), 0);
    ASSERT_TRUE(
        SetFileAttributesW(wide_path(at("読み取り専用")).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_EQ(write_file_atomic(at("plain"), {1}), 0);
    ASSERT_EQ(write_file_atomic(at("kept"), {1}), 0);
    fs::create_directory(fs_path(at("フォルダ")));
    ASSERT_TRUE(SetFileAttributesW(wide_path(at("フォルダ")).c_str(), FILE_ATTRIBUTE_READONLY));
    const DWORD folder_attributes = GetFileAttributesW(wide_path(at("フォルダ")).c_str());
    const std::vector<Outcome> cases = {
        {"a read-only file kept", at("読み取り専用"), 0, 0},
        {"a file kept", at("plain"), 0, 0},
        {"a missing file's removal reported as done", at("なし"), -1, ENOENT},
        {"a file removed twice reported as done", at("plain"), -1, ENOENT},
        {"a path through a regular file reported as a missing folder", at("kept\\x"), -1, ENOTDIR},
        {"a folder removed as a file", at("フォルダ"), -1, EISDIR},
    };
    for (const Outcome& c : cases) {
        errno = -1;
        EXPECT_EQ(remove_file(c.path), c.result) << c.fault;
        if (c.result != 0) {
            EXPECT_EQ(errno, c.error) << c.fault;
        }
    }
    EXPECT_FALSE(fs::exists(fs_path(at("読み取り専用"))));
    EXPECT_TRUE(fs::exists(fs_path(at("kept"))));
    EXPECT_EQ(GetFileAttributesW(wide_path(at("フォルダ")).c_str()), folder_attributes)
        << "a folder's attributes touched";
    ASSERT_TRUE(SetFileAttributesW(wide_path(at("フォルダ")).c_str(), FILE_ATTRIBUTE_NORMAL));
}

TEST_F(WindowsFiles, WriteReplacesWholeOrNotAtAll) {
    const std::string path = at("option.bini");
    ASSERT_EQ(write_file_atomic(path, {1, 2, 3}), 0);
    ASSERT_EQ(write_file_atomic(path, {4}), 0) << "an existing file blocked the rename";
    std::vector<uint8_t> bytes;
    ASSERT_EQ(read_whole_file(path, bytes), 0);
    EXPECT_EQ(bytes, std::vector<uint8_t>{4}) << "old bytes left past the new end";

    fs::create_directory(fs_path(at("taken")));
    EXPECT_EQ(write_file_atomic(at("taken"), {5}), -1) << "rename over a folder reported as saved";
    EXPECT_TRUE(fs::is_directory(fs_path(at("taken"))));
    EXPECT_EQ(std::distance(fs::directory_iterator(fs_path(dir)), fs::directory_iterator()), 2)
        << "temporary file left after a failed rename";

    // A temporary name left by an earlier crash with our process id must not block the save.
    ASSERT_EQ(write_file_atomic(atomic_temp_path(path), {9}), 0);
    EXPECT_EQ(write_file_atomic(path, {6}), 0);
    EXPECT_FALSE(fs::exists(fs_path(atomic_temp_path(path))));
}

// A save that cannot be made says why in the system's words, for the user; the old file stays.
TEST_F(WindowsFiles, AWriteThatFailsKeepsTheOldFileAndSaysWhy) {
    ASSERT_EQ(write_file_atomic(at("plain"), {1}), 0);
    fs::create_directories(fs_path(at("option.bini\\inside")));
    struct Case {
        const char* fault;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"a folder named option.bini", at("option.bini")},
        {"a path through a regular file", at("plain\\option.bini")},
        {"a folder that is not there", at("なし\\option.bini")},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(write_file_atomic(c.path, {5}, &why), -1) << c.fault;
        EXPECT_FALSE(why.empty()) << c.fault << ": no reason";
        EXPECT_EQ(why.find_first_of("\r\n"), std::string::npos) << c.fault << ": the reason breaks the line: " << why;
    }
    EXPECT_TRUE(fs::is_directory(fs_path(at("option.bini\\inside"))));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(read_whole_file(at("plain"), bytes), 0);
    EXPECT_EQ(bytes, std::vector<uint8_t>{1});
    EXPECT_EQ(std::distance(fs::directory_iterator(fs_path(dir)), fs::directory_iterator()), 2)
        << "temporary file left";
    std::string why;
    EXPECT_EQ(read_whole_file(at("option.bini"), bytes, &why), -1);
    EXPECT_FALSE(why.empty()) << "an unreadable file gave no reason";
}

// A second damaged settings file must not take the place of the first one kept.
TEST_F(WindowsFiles, RenameNoReplaceLeavesAnExistingFile) {
    ASSERT_EQ(write_file_atomic(at("壊れた"), {1}), 0);
    ASSERT_EQ(write_file_atomic(at("壊れた.2"), {2}), 0);
    // A hidden file (the up-scaler's temporary one) shows once in place, and stays hidden while it is not.
    ASSERT_TRUE(SetFileAttributesW(wide_path(at("壊れた")).c_str(), FILE_ATTRIBUTE_HIDDEN));
    errno = 0;
    EXPECT_EQ(rename_no_replace(at("壊れた"), at("壊れた.2")), -1) << "an existing file was replaced";
    EXPECT_EQ(errno, EEXIST) << "a taken name not told from any other failure";
    std::vector<uint8_t> bytes;
    ASSERT_EQ(read_whole_file(at("壊れた.2"), bytes), 0);
    EXPECT_EQ(bytes, std::vector<uint8_t>{2});
    EXPECT_NE(GetFileAttributesW(wide_path(at("壊れた")).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u)
        << "a file not put in place came out of hiding";
    EXPECT_EQ(rename_no_replace(at("壊れた"), at("壊れた.3")), 0);
    EXPECT_EQ(GetFileAttributesW(wide_path(at("壊れた.3")).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u)
        << "the file put in place stayed hidden";
    ASSERT_EQ(read_whole_file(at("壊れた.3"), bytes), 0);
    EXPECT_EQ(bytes, std::vector<uint8_t>{1});
    EXPECT_FALSE(fs::exists(fs_path(at("壊れた"))));
}

TEST_F(WindowsFiles, ReplaceAndAppendByUnicodeName) {
    ASSERT_EQ(write_file_atomic(at("新.log"), {'n'}), 0);
    ASSERT_EQ(write_file_atomic(at("古.log"), {'o'}), 0);
    ASSERT_TRUE(SetFileAttributesW(wide_path(at("新.log")).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(replace_file(at("新.log"), at("古.log")), 0) << "an existing target blocked the rename";
    const DWORD replaced = GetFileAttributesW(wide_path(at("古.log")).c_str());
    EXPECT_EQ(replaced & FILE_ATTRIBUTE_HIDDEN, 0u) << "the file put in place stayed hidden";
    EXPECT_NE(replaced & FILE_ATTRIBUTE_READONLY, 0u) << "an attribute other than hidden lost";
    ASSERT_TRUE(SetFileAttributesW(wide_path(at("古.log")).c_str(), FILE_ATTRIBUTE_NORMAL));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(read_whole_file(at("古.log"), bytes), 0);
    EXPECT_EQ(bytes, std::vector<uint8_t>{'n'});
    errno = 0;
    EXPECT_EQ(replace_file(at("なし"), at("古.log")), -1);
    EXPECT_EQ(errno, ENOENT) << "no reason for the message";

    for (int i = 0; i < 2; ++i) {
        std::FILE* f = open_file(at("記録.log"), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs("line\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(read_whole_file(at("記録.log"), bytes), 0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "line\nline\n") << "append mode rewrote or translated";
}

// What the W calls get. Wine takes a long plain path that Windows refuses without the system's long-path setting,
// so the form itself is checked here, not only that a file can be written.
TEST(WidePath, LongAbsolutePathsBecomeExtendedAndNormalised) {
    const std::string seg(40, 'd');  // one folder name of 40 units
    const std::string deep = seg + "\\" + seg + "\\" + seg + "\\" + seg + "\\" + seg + "\\" + seg;  // 245 units
    const std::wstring wdeep = utf8_to_wide(deep);
    std::string slashed = deep;
    for (char& ch : slashed)
        if (ch == '\\') ch = '/';
    std::string cats;  // 130 characters, 390 UTF-8 bytes: short in UTF-16 units
    for (int i = 0; i < 130; ++i) cats += "猫";
    struct Case {
        const char* fault;
        std::string path;
        std::wstring wanted;
    };
    const std::vector<Case> cases = {
        {"a short path changed", "C:\\short\\a.png", L"C:\\short\\a.png"},
        {"247 units extended though the plain form holds them", "C:\\" + deep.substr(0, 244),
         L"C:\\" + wdeep.substr(0, 244)},
        {"248 units left plain", "C:\\" + deep.substr(0, 245), L"\\\\?\\C:\\" + wdeep.substr(0, 245)},
        {"a long path left plain", "C:\\" + deep + "\\a.png", L"\\\\?\\C:\\" + wdeep + L"\\a.png"},
        {"'/' kept in the extended form, where it is no separator", "D:/" + slashed + "/a.png",
         L"\\\\?\\D:\\" + wdeep + L"\\a.png"},
        {"'.' and '..' kept in the extended form, where they are names", "C:\\" + deep + "\\.\\x\\..\\a.png",
         L"\\\\?\\C:\\" + wdeep + L"\\a.png"},
        {"repeated separators kept", "C:\\\\" + deep + "\\\\a.png", L"\\\\?\\C:\\" + wdeep + L"\\a.png"},
        {"'..' climbed above the drive", "C:\\..\\..\\" + deep, L"\\\\?\\C:\\" + wdeep},
        {"a trailing separator lost", "C:\\" + deep + "\\", L"\\\\?\\C:\\" + wdeep + L"\\"},
        {"a share's path not in the UNC form", "\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + wdeep},
        {"'..' climbed above the share", "//server/share/../" + deep, L"\\\\?\\UNC\\server\\share\\" + wdeep},
        {"a relative path made extended (the system reads it against the current folder)", deep + "\\" + deep,
         utf8_to_wide(deep + "\\" + deep)},
        {"a drive-relative path made extended", "C:" + deep + "\\" + seg, utf8_to_wide("C:" + deep + "\\" + seg)},
        {"an extended path changed", "\\\\?\\C:\\" + deep + "/x/./y", utf8_to_wide("\\\\?\\C:\\" + deep + "/x/./y")},
        {"a device path changed", "\\\\.\\pipe\\" + deep, utf8_to_wide("\\\\.\\pipe\\" + deep)},
        {"the length counted in bytes, not UTF-16 units", "C:\\" + cats, L"C:\\" + utf8_to_wide(cats)},
        {"a name beyond the BMP counted as one unit", "C:\\" + deep.substr(0, 243) + "🐱",
         L"\\\\?\\C:\\" + wdeep.substr(0, 243) + utf8_to_wide("🐱")},
        {"a long name lost its characters", "C:\\" + deep + "\\猫 写真.png",
         L"\\\\?\\C:\\" + wdeep + utf8_to_wide("\\猫 写真.png")},
    };
    for (const Case& c : cases) EXPECT_EQ(wide_path(c.path), c.wanted) << c.fault;
}

// The whole-file calls on a path of 400 units written with '/' and '.', which only the extended form reaches on a
// Windows without the long-path setting.
TEST_F(WindowsFiles, LongPathsReadWriteReplaceAndAppend) {
    std::string deep = dir;
    while (file_name_length(deep) < 400) {
        deep += "\\" + std::string(60, 'f');
        ASSERT_TRUE(CreateDirectoryW(wide_path(deep).c_str(), nullptr)) << file_name_length(deep) << " units";
    }
    std::string written = deep;
    for (char& ch : written)
        if (ch == '\\') ch = '/';
    written += "/./option.bini";
    ASSERT_EQ(write_file_atomic(written, {1, 2}), 0);
    ASSERT_EQ(write_file_atomic(deep + "\\other", {3}), 0);
    EXPECT_EQ(replace_file(deep + "\\other", written), 0);
    std::FILE* f = open_file(written, "ab");
    ASSERT_NE(f, nullptr);
    std::fputc(4, f);
    std::fclose(f);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(read_whole_file(deep + "\\option.bini", bytes), 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 4}));
    // The fixture's clean-up goes through the plain form, which stops short of these.
    EXPECT_TRUE(DeleteFileW(wide_path(deep + "\\option.bini").c_str()));
    for (; deep.size() > dir.size(); deep.resize(deep.find_last_of('\\')))
        ASSERT_TRUE(RemoveDirectoryW(wide_path(deep).c_str())) << "left: " << deep;
}

// A folder's entries, what a path names, making and removing, on a path of over 300 units whose folders end in a
// dot: only the extended form, which the system reads literally, reaches them on any Windows (the plain form drops
// such a dot, and stops at 260 units without the long-path setting). The walk of a dropped folder, the admission of
// a picture and the clean-up after a run go through these.
TEST_F(WindowsFiles, ListingAndFactsReachLongPaths) {
    // The first folder takes the path past the plain form's limit, so that every dot below is kept.
    std::string deep = dir + "\\" + std::string(250 - file_name_length(dir), 'b');
    ASSERT_EQ(make_folder(deep), 0);
    while (file_name_length(deep) < 340) {
        deep += "\\" + std::string(40, 'd') + ".";
        ASSERT_EQ(make_folder(deep), 0) << file_name_length(deep) << " units";
        ASSERT_EQ(make_folder(deep), 0) << "a folder already there";
    }
    ASSERT_EQ(write_file_atomic(deep + "\\猫.png", {1, 2, 3}), 0);
    ASSERT_EQ(make_folder(deep + "\\sub"), 0);
    std::vector<FolderEntry> entries;
    std::string why;
    ASSERT_EQ(list_folder(deep, &entries, &why), 0) << why;
    ASSERT_EQ(entries.size(), 2u) << "'.' or '..' listed";
    if (entries[0].name != "sub") std::swap(entries[0], entries[1]);
    EXPECT_EQ(entries[0].kind, path_folder);
    EXPECT_EQ(entries[1].name, "猫.png");
    EXPECT_EQ(entries[1].kind, path_file);
    const PathFacts facts = path_facts(deep + "\\猫.png");
    EXPECT_EQ(facts.kind, path_file);
    EXPECT_EQ(facts.size, 3u);
    EXPECT_NE(facts.modified, 0);
    EXPECT_EQ(path_facts(deep).kind, path_folder);
    EXPECT_EQ(path_facts(deep + "\\none").kind, path_missing);
    EXPECT_EQ(list_folder(deep + "\\none", &entries, &why), -1) << "a missing folder listed as empty";
    EXPECT_EQ(remove_file(deep + "\\猫.png"), 0);
    EXPECT_EQ(remove_file(deep + "\\猫.png"), -1) << "a missing file's removal reported as done";
    EXPECT_EQ(remove_file(deep + "\\sub"), -1) << "a folder removed as a file";
    EXPECT_TRUE(RemoveDirectoryW(wide_path(deep + "\\sub").c_str()));
    // The fixture's clean-up goes through the plain form, which stops short of these.
    for (; deep.size() > dir.size(); deep.resize(deep.find_last_of('\\')))
        ASSERT_TRUE(RemoveDirectoryW(wide_path(deep).c_str())) << "left: " << deep;
}

}  // namespace
