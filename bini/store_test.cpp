// Tests of the handle layer: drawing handles, the open-store limit, opening, saving and closing.
#include <filesystem>
#include <set>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "bini/bini_codec.h"
#include "bini/store.h"
#include "bini/test_images.h"

namespace {

// Every test leaves the process-wide table as it found it: empty.
class StoreHandles : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override {
        // The handles are copied out first: store_close erases from handle_table, which would
        // invalidate the iterator of a loop running over it.
        std::vector<int> open;
        for (const auto& h : handle_table) open.push_back(h.first);
        for (int h : open) store_close(h);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir;
};

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT returns from this helper only; the calling test runs on, already marked as
    // failed.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The order of a directory listing is unspecified, so callers compare a single name or just the
// count.
std::vector<std::string> folder_names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

TEST_F(StoreHandles, HandlesAreNeverZeroNorShared) {
    std::set<int> seen;
    std::vector<int> handles;
    // The file is never created, so each open gives an empty store. With 3000 draws from 32767
    // numbers some repeat almost surely, which exercises the redraw in draw_handle.
    for (int i = 0; i < 3000; ++i) handles.push_back(store_open_file(dir + "/missing.bini"));
    for (size_t i = 0; i < handles.size(); i += 2) store_close(handles[i]);  // free half, then refill
    for (int i = 0; i < 1500; ++i) store_open_file(dir + "/missing.bini");
    for (const auto& h : handle_table) {
        EXPECT_GE(h.first, 1) << "handle 0 or negative handed out";
        EXPECT_LE(h.first, 32767) << "handle outside the generator's range";
        EXPECT_TRUE(seen.insert(h.first).second) << "two stores share a handle";
    }
    // 3000 opened, 1500 closed, 1500 opened again. A handle given out twice would leave the table
    // short, because emplace keeps the store already there.
    EXPECT_EQ(handle_table.size(), 3000u);
}

TEST_F(StoreHandles, LimitOf25600OpenStores) {
    int last = -1;
    for (size_t i = 0; i < max_open_stores; ++i) {
        last = store_open_file(dir + "/missing.bini");
        ASSERT_GT(last, 0) << "refused below the limit at " << i;
    }
    EXPECT_EQ(store_open_file(dir + "/missing.bini"), -1) << "store 25601 opened";
    EXPECT_EQ(handle_table.size(), max_open_stores) << "refusal changed the table";
    // One close brings the table to 25599, just under the limit, so exactly one more open fits.
    store_close(last);
    EXPECT_GT(store_open_file(dir + "/missing.bini"), 0) << "no success after one close";
}

TEST_F(StoreHandles, ClosingAnUnknownHandleChangesNothing) {
    int kept = store_open_file(dir + "/missing.bini");
    int closed = store_open_file(dir + "/missing.bini");
    store_close(closed);
    // Covers both sides of the handle range, a handle just freed, and a number in range that is
    // not the kept one: 1, or 2 when the kept handle is 1.
    for (int unknown : {0, -1, 32768, closed, kept == 1 ? 2 : 1}) {
        store_close(unknown);
        EXPECT_EQ(handle_table.size(), 1u) << "close of " << unknown << " removed a store";
        EXPECT_TRUE(store_is_open(kept));
    }
}

TEST_F(StoreHandles, OpenOutcomes) {
    struct Case {
        const char* fault;
        const char* name;
        enum { nothing, file, folder } kind;
        std::vector<uint8_t> content;
        bool opens;
        bool rejected;  // refused for its contents, as opposed to missing or unreadable
    };
    std::vector<uint8_t> valid;
    {
        BiniStore s;
        store_set_int(s, "option", "noise", 2);
        bini_encode(s, false, s.scramble_key, valid);
    }
    std::vector<uint8_t> damaged = valid;
    // Flips one bit of the last byte. The length stays right, so the refusal has to come from the
    // contents.
    damaged.back() ^= 1;
    // The order matters: the last path runs through valid.bini, which the second case writes as a
    // regular file.
    const std::vector<Case> cases = {
        {"missing file not an empty store", "missing.bini", Case::nothing, {}, true, false},
        {"valid file refused", "valid.bini", Case::file, valid, true, false},
        {"damaged file opened", "damaged.bini", Case::file, damaged, false, true},
        {"zero-byte file opened", "empty.bini", Case::file, {}, false, true},
        {"unreadable path treated as missing, later overwritten", "folder.bini", Case::folder, {}, false, false},
        {"a path through a file taken for a damaged file", "valid.bini/x.bini", Case::nothing, {}, true, false},
    };
    for (const auto& c : cases) {
        std::string path = dir + "/" + c.name;
        if (c.kind == Case::folder) mkdir(path.c_str(), 0755);
        if (c.kind == Case::file) write_bytes(path, c.content);
        // Opened stores stay open until TearDown, so the table grows from case to case and is
        // compared with its size just before this open.
        size_t before = handle_table.size();
        int h = store_open_file(path);
        EXPECT_EQ(h > 0, c.opens) << c.fault;
        EXPECT_EQ(handle_table.size(), before + (c.opens ? 1 : 0)) << c.fault;
        EXPECT_EQ(store_file_rejected(path), c.rejected) << c.fault;
        if (h > 0) {
            EXPECT_EQ(store_from_handle(h)->file_name, path) << c.fault;
        }
    }
}

TEST_F(StoreHandles, SaveAndReopenKeepTheValues) {
    std::string path = dir + "/round.bini";
    int h = store_open_file(path);
    // The length is given because a string built from the literal alone would end at the zero byte
    // and hold just "a".
    store_set_string(*store_from_handle(h), "s", "k", std::string("a\0b", 3));
    store_set_int(*store_from_handle(h), "option", "size", 1);
    ASSERT_EQ(store_save(h), 0);
    store_close(h);
    int again = store_open_file(path);
    ASSERT_GT(again, 0);
    EXPECT_EQ(store_get_int(*store_from_handle(again), "option", "size", 3), 1);
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"round.bini"}) << "temporary file left behind";
}

// The file list names just the keys to check; a key left out, such as size in the third case, is
// not tested.
struct MergeCase {
    const char* fault;
    std::function<void(BiniStore&)> first;              // the first store's change, saved first
    std::function<void(BiniStore&)> second;             // the second's, opened before the first saved
    std::vector<std::pair<const char*, int64_t>> file;  // what the file holds after both saves
};

// Two stores read from one file (two copies of the program), each changing its own keys and saving. Fault guarded:
// a save writing its whole store, so that the second saver's earlier values replace the first's changes.
TEST_F(StoreHandles, ASaveKeepsWhatAnotherStoreSavedMeanwhile) {
    auto set = [](const char* key, int64_t value) {
        // Captures by value: key and value are gone by the time the returned function runs.
        return [=](BiniStore& s) { store_set_int(s, "option", key, value); };
    };
    const std::vector<MergeCase> cases = {
        {"the second saver's unchanged eng undid the first's",
         set("eng", 1),
         set("noise", 1),
         {{"eng", 1}, {"noise", 1}, {"size", 3}}},
        {"both changed one key: the later change is the one kept",
         set("noise", 2),
         set("noise", 1),
         {{"eng", 0}, {"noise", 1}, {"size", 3}}},
        {"a key the first added was dropped by the second",
         set("core", 2),
         set("noise", 1),
         {{"core", 2}, {"noise", 1}, {"eng", 0}}},
        {"a value set again to what it held counted as a change",
         set("eng", 1),
         set("eng", 0),
         {{"eng", 1}, {"noise", 0}}},
    };
    const std::string path = dir + "/shared.bini";
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.fault);
        // Starts each case without a file, so keys added by an earlier case, such as core, do not
        // carry over.
        std::remove(path.c_str());
        int start = store_open_file(path);
        for (const char* key : {"noise", "eng"}) store_set_int(*store_from_handle(start), "option", key, 0);
        store_set_int(*store_from_handle(start), "option", "size", 3);
        ASSERT_EQ(store_save(start), 0);
        store_close(start);
        // Both read the file before either saves. In the first case b therefore still holds eng=0
        // when a has already written eng=1.
        int a = store_open_file(path), b = store_open_file(path);
        c.first(*store_from_handle(a));
        ASSERT_EQ(store_save(a), 0);
        c.second(*store_from_handle(b));
        ASSERT_EQ(store_save(b), 0);
        // The first save cleared a's changes, so this one must bring nothing of a's back. In the
        // second case a still holds noise=2 in memory, yet the file keeps b's 1.
        ASSERT_EQ(store_save(a), 0) << "a second save of the first";
        store_close(a);
        store_close(b);
        int after = store_open_file(path);
        // No case expects -99, so a missing entry shows up as a mismatch.
        for (const auto& entry : c.file)
            EXPECT_EQ(store_get_int(*store_from_handle(after), "option", entry.first, -99), entry.second)
                << entry.first;
        store_close(after);
    }
}

TEST_F(StoreHandles, FailedSavesReturnMinusOneAndChangeNothing) {
    std::string blocker = dir + "/plainfile";
    write_bytes(blocker, {'x'});
    std::string old_path = dir + "/old.bini";
    // A file name may have 255 bytes. The temporary name adds ".tmp-" and at least one digit, so
    // 250 becomes 256 or more.
    std::string long_name = dir + "/" + std::string(250, 'n');  // fits; its temporary name does not
    struct Case {
        const char* fault;
        std::string path;
        std::string section;
        std::string why;  // what the user is told
    };
    const std::vector<Case> cases = {
        {"folder through a regular file reported as saved", blocker + "/sub/x.bini", "option", std::strerror(ENOTDIR)},
        {"temporary file failure overwrote the old file", long_name, "option", std::strerror(ENAMETOOLONG)},
        {"256-byte section name written", old_path, std::string(256, 's'),
         "a name or text in the settings is too long"},
        {"empty file name written", "", "option", "no file name"},
    };
    for (const auto& c : cases) {
        // Puts old contents where a file can exist; the empty path and the one below the regular
        // file are left out. "old" is no settings file, so the save skips the merge and writes the
        // store whole.
        if (!c.path.empty() && c.path.find("plainfile/") == std::string::npos) write_bytes(c.path, {'o', 'l', 'd'});
        int h = store_open_file(dir + "/fresh.bini");
        BiniStore* store = store_from_handle(h);
        // The store is opened under a missing name and then redirected, since opening the "old"
        // file itself would be refused.
        store->file_name = c.path;
        store_set_int(*store, c.section, "noise", 1);
        std::string why;
        EXPECT_EQ(store_save(h, &why), -1) << c.fault;
        EXPECT_EQ(why, c.why) << c.fault << ": the reason";
        if (!c.path.empty() && c.path.find("plainfile/") == std::string::npos) {
            EXPECT_EQ(file_bytes(c.path), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.fault;
        }
        EXPECT_EQ(store_get_int(*store, c.section, "noise", 0), 1) << c.fault << ": store changed";
        store_close(h);
    }
    EXPECT_EQ(file_bytes(blocker), std::vector<uint8_t>{'x'});
    // The three are plainfile, old.bini and the long name; fresh.bini is opened but never written.
    EXPECT_EQ(folder_names(dir).size(), 3u) << "temporary file left behind";
    EXPECT_EQ(store_save(-1), -1) << "save of no store";
    EXPECT_EQ(store_save(0), -1) << "save of handle 0";
}

// A file size limit makes write() fail part way, as a full disk would.
TEST_F(StoreHandles, WriteFailingPartWayLeavesTheOldFile) {
    std::string path = dir + "/full.bini";
    std::vector<uint8_t> old(100, 'o');
    write_bytes(path, old);
    int h = store_open_file(dir + "/other.bini");
    store_from_handle(h)->file_name = path;
    // 5000 bytes of text cannot fit under the 1000-byte limit set below, so the write has to fail.
    store_set_string(*store_from_handle(h), "a", "b", std::string(5000, 'n'));
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // Lowers the soft limit only, as an unprivileged process could not raise the hard one again.
    small.rlim_cur = 1000;
    // By default SIGXFSZ ends the process; when it is ignored, write() fails with EFBIG instead.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    std::string why;
    int result = store_save(h, &why);
    // Limit and handler go back before the checks, so that a failure message written to a file is
    // not cut by the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, -1) << "short write reported as saved";
    EXPECT_EQ(why, std::strerror(EFBIG)) << "a full disk not given as the reason";
    EXPECT_EQ(file_bytes(path), old) << "old file damaged by a failed save";
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"full.bini"}) << "temporary file left behind";
}

TEST_F(StoreHandles, SaveKeepsTheOldFileMode) {
    std::string path = dir + "/mode.bini";
    write_bytes(path, {});
    // Set with chmod because the umask affects the mode a new file gets, but not this call.
    chmod(path.c_str(), 0640);
    int h = store_open_file(dir + "/other.bini");
    store_from_handle(h)->file_name = path;
    store_set_int(*store_from_handle(h), "a", "b", 1);
    ASSERT_EQ(store_save(h), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "rename replaced the file's permissions";
}

}  // namespace
