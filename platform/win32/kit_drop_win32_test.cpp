// Tests of the Win32 kit's dropped files: WM_DROPFILES with an HDROP made as the shell makes one, newest first,
// whole drops in order, no cap, names of any script, and drops switched off.
#include "platform/win32/kit_win32_test_support.h"

#include <shlobj.h>

#include <cstring>

namespace {

using DropTest = KitTest;

std::vector<std::string> take_all() {
    std::vector<std::string> taken;
    std::string path = "stale";
    while (dropped_path(path) == 0) taken.push_back(path);
    EXPECT_EQ(path, "") << "an empty list leaves the old path in the buffer";
    return taken;
}

TEST_F(DropTest, NewestFirst) {
    drop_accept(1);
    kit_test_drop({"C:\\tmp\\a.png", "C:\\tmp\\b c.jpg"});
    kit_test_drop({"C:\\tmp\\\u65E5\u672C.png"});
    EXPECT_EQ(dropped_count(), 3);
    EXPECT_EQ(take_all(), (std::vector<std::string>{"C:\\tmp\\\u65E5\u672C.png", "C:\\tmp\\b c.jpg", "C:\\tmp\\a.png"}));
    EXPECT_EQ(dropped_count(), 0);
}

TEST_F(DropTest, NothingIsTakenWhileDropsAreOff) {
    kit_test_drop({"C:\\tmp\\a.png"});
    EXPECT_EQ(dropped_count(), 0) << "accepted before drop_accept(1)";
    EXPECT_FALSE(GetWindowLongPtrW(test_window(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) << "the shell would offer drops";
    drop_accept(1);
    EXPECT_TRUE(GetWindowLongPtrW(test_window(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) << "the shell offers no drops";
    drop_accept(0);
    kit_test_drop({"C:\\tmp\\a.png"});
    EXPECT_EQ(dropped_count(), 0) << "accepted after drop_accept(0)";
}

// A cap once dropped every path past the thousandth without a word.
TEST_F(DropTest, NoCapOnWaitingPaths) {
    drop_accept(1);
    std::vector<std::string> paths;
    for (int i = 0; i < 5000; i++) paths.push_back("C:\\tmp\\" + std::to_string(i));
    kit_test_drop(paths);
    EXPECT_EQ(dropped_count(), 5000);
    std::string newest;
    dropped_path(newest);
    EXPECT_EQ(newest, "C:\\tmp\\4999");
    EXPECT_EQ(dropped_count(), 4999);
    EXPECT_EQ(drop_clear(), 0);
    EXPECT_EQ(dropped_count(), 0) << "drop_clear left paths";
}

// Each drop comes out whole, drops in the order they arrived, each drop's paths as the shell listed them.
TEST_F(DropTest, BatchesComeOutOneDropAtATimeOldestFirst) {
    drop_accept(1);
    kit_test_drop({"C:\\a.png", "C:\\b.png"});
    kit_test_drop({"C:\\c.png"});
    kit_test_drop({"C:\\d.png", "C:\\e.png", "C:\\f.png"});
    std::string newest;
    dropped_path(newest);
    EXPECT_EQ(newest, "C:\\f.png");
    struct Case {
        const char* fault;
        std::vector<std::string> batch;
        int left;
    };
    const std::vector<Case> cases = {
        {"first drop not first, or its order changed", {"C:\\a.png", "C:\\b.png"}, 3},
        {"second drop lost or merged", {"C:\\c.png"}, 2},
        {"a path taken with dropped_path came back", {"C:\\d.png", "C:\\e.png"}, 0},
    };
    std::vector<std::string> batch;
    for (const Case& c : cases) {
        EXPECT_EQ(dropped_batch(batch), 0) << c.fault;
        EXPECT_EQ(batch, c.batch) << c.fault;
        EXPECT_EQ(dropped_count(), c.left) << c.fault;
    }
    EXPECT_EQ(dropped_batch(batch), -1);
    EXPECT_TRUE(batch.empty());
}

// What the shell posts: an HDROP of wide names, here with names an ANSI function would lose and names a command
// interpreter would read as syntax, past MAX_PATH too.
TEST_F(DropTest, PostedShellDropKeepsEveryNameExact) {
    drop_accept(1);
    const std::vector<std::string> names = {
        "C:\\\u732B \u5199\u771F \U0001F431.png",
        "Z:\\tmp\\a b & c %PATH% ^ ! ' ( ) ;,=.jpg",
        "C:\\-leading dash.png",
        "C:\\caf\u00E9\\\u0421\u043B\u043E\u0432\u043E \u0645\u0631\u062D\u0628\u0627.png",
        "C:\\" + std::string(300, 'x') + "\\long.png",
    };
    std::wstring list;
    for (const std::string& name : names) list += utf8_to_wide(name) + L'\0';
    list += L'\0';
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    ASSERT_NE(memory, nullptr);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    ASSERT_TRUE(PostMessageW(test_window(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0));
    EXPECT_EQ(dropped_count(), 0) << "taken before the message was handled";
    pump_messages();
    std::vector<std::string> batch;
    ASSERT_EQ(dropped_batch(batch), 0);
    EXPECT_EQ(batch, names);
}

}  // namespace

namespace {

TEST(DropBeforeWindow, AcceptingBeforeKitInitHolds) {
    kit_test_set_pacing(false);
    drop_accept(1);
    ASSERT_EQ(kit_init(), 0);
    kit_test_drop({"C:\\early.png"});
    EXPECT_EQ(dropped_count(), 1) << "drop_accept before the window opened was forgotten";
    kit_end();
}

}  // namespace
