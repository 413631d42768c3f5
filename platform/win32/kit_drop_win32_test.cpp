// Tests of what the Win32 kit's dropped files have of their own: the shell offers drops only while they are on,
// and a posted WM_DROPFILES keeps names of any script and length. The rules both kits share are tested in
// platform/kit_drop_test.cpp.
#include "platform/win32/kit_win32_test_support.h"

#include <shlobj.h>

#include <cstring>

namespace {

using DropTest = KitTest;

// The shell offers drops only to a window with WS_EX_ACCEPTFILES, which drop_accept sets and clears.
TEST_F(DropTest, TheShellOffersDropsOnlyWhileTheyAreOn) {
    EXPECT_FALSE(GetWindowLongPtrW(test_window(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) << "the shell would offer drops";
    drop_accept(1);
    EXPECT_TRUE(GetWindowLongPtrW(test_window(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) << "the shell offers no drops";
    drop_accept(0);
    EXPECT_FALSE(GetWindowLongPtrW(test_window(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) << "the shell still offers drops";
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
