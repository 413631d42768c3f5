// Tests of what is the Win32 kit's own in its menu bar (an HMENU): an empty bar takes no line, ids fit the 16 bits
// WM_COMMAND carries, WM_COMMAND is read as the system sends it, and a rebuilt bar leaves the window where it was.
// The menu rules both kits share are tested in platform/kit_menu_test.cpp.
#include "platform/kit_menu_test_support.h"
#include "platform/win32/kit_win32_test_support.h"

namespace {

using MenuTest = KitTest;

RECT client_on_screen() {
    RECT client;
    GetClientRect(test_window(), &client);
    MapWindowPoints(test_window(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

// An empty bar would still take a line from the client area.
TEST_F(MenuTest, TheBarIsAttachedOnlyWhileItHasItems) {
    EXPECT_EQ(GetMenu(test_window()), nullptr) << "an empty bar takes a line";
    build_two_menus();
    EXPECT_NE(GetMenu(test_window()), nullptr) << "the bar is not shown";
    EXPECT_EQ(menu_delete("File", -1), 0);
    EXPECT_EQ(menu_delete("Edit", -1), 0);
    EXPECT_EQ(GetMenu(test_window()), nullptr) << "an empty bar still takes a line";
    RECT client;
    GetClientRect(test_window(), &client);
    EXPECT_EQ(client.bottom, 320) << "the client area changed size without the bar";
}

TEST_F(MenuTest, AnIdWmCommandCannotCarryIsRefused) {
    build_two_menus();
    EXPECT_EQ(menu_add_child(menu_item_id("Edit"), "Far", 70000), -1);
    EXPECT_EQ(menu_add_child(menu_item_id("Edit"), "Last", 0xFFFF), 0) << "the largest id WM_COMMAND carries refused";
}

// Bars rebuilt again and again (the language switch) never run out of the 16-bit ids WM_COMMAND carries.
TEST_F(MenuTest, IdsLastThroughManyRebuilds) {
    ASSERT_EQ(menu_add_top("Menu"), 0);
    int menu = menu_item_id("Menu");
    ASSERT_EQ(menu_add_child(menu, "Kept", -1), 0);
    for (int round = 0; round < 70000; round++) {
        ASSERT_EQ(menu_add_child(menu, "Item", -1), 0);
        ASSERT_EQ(menu_delete("Item", -1), 0);
    }
    ASSERT_EQ(menu_add_child(menu, "Last", -1), 0);
    int id = menu_item_id("Last");
    EXPECT_GT(id, 0);
    EXPECT_LE(id, 0xFFFF);
    EXPECT_NE(id, menu_item_id("Kept")) << "an id in use was given again";
    kit_test_choose_menu("Last");
    EXPECT_EQ(menu_chosen("Last"), 1);
    EXPECT_EQ(menu_chosen("Kept"), 0);
}

TEST_F(MenuTest, WmCommandIsAChoiceOnlyWhenAMenuSentIt) {
    struct Case {
        const char* fault;
        void (*act)();
        std::vector<int> answers;  // successive menu_chosen("Open") results
    };
    const std::vector<Case> cases = {
        {"a WM_COMMAND posted by the system is lost",
         [] {
             PostMessageW(test_window(), WM_COMMAND, MAKEWPARAM(menu_item_id("Open"), 0), 0);
             pump_messages();
         },
         {1, 0}},
        {"a control's notification is taken for a menu choice",
         [] {
             SendMessageW(test_window(), WM_COMMAND, MAKEWPARAM(menu_item_id("Open"), BN_CLICKED),
                          reinterpret_cast<LPARAM>(test_window()));
         },
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        kit_end();
        ASSERT_EQ(kit_init(), 0);
        build_two_menus();
        c.act();
        std::vector<int> answers;
        for (size_t i = 0; i < c.answers.size(); i++) answers.push_back(menu_chosen("Open"));
        EXPECT_EQ(answers, c.answers);
    }
}

TEST_F(MenuTest, FirstItemCentresTheWindow) {
    SetWindowPos(test_window(), nullptr, 3, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_EQ(menu_add_top("File"), 0);
    RECT area;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT frame;
    GetWindowRect(test_window(), &frame);
    int w = frame.right - frame.left, h = frame.bottom - frame.top;
    EXPECT_EQ(kit_test_window_x(), area.left + (area.right - area.left - w) / 2);
    EXPECT_EQ(kit_test_window_y(), area.top + (area.bottom - area.top - h) / 2);
    RECT client;
    GetClientRect(test_window(), &client);
    EXPECT_EQ(client.right * 1000 + client.bottom, 512320) << "the bar took room from the client area";
}

// The placeholder keeps the bar from ever being empty, so the window does not jump back to the centre.
TEST_F(MenuTest, SwitchingTheBarWithAPlaceholderKeepsTheWindowAndItsClientArea) {
    build_two_menus();
    RECT before;
    GetWindowRect(test_window(), &before);
    SetWindowPos(test_window(), nullptr, before.left + 13, before.top + 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT moved_client = client_on_screen();

    ASSERT_EQ(menu_add_top("_"), 0);
    ASSERT_EQ(menu_delete("File", -1), 0);
    ASSERT_EQ(menu_delete("Edit", -1), 0);
    for (const char* name : {"\u30D5\u30A1\u30A4\u30EB\u30FB\u5B9F\u884C", "\u30CE\u30A4\u30BA\u9664\u53BB",
                             "\u62E1\u5927\u7387", "CPU", "\u51FA\u529B\u5148", "\u8B66\u544A", "Language"})
        ASSERT_EQ(menu_add_top(name), 0);
    ASSERT_EQ(menu_delete("_", -1), 0);
    pump_messages();

    RECT after;
    GetWindowRect(test_window(), &after);
    EXPECT_EQ(after.left, before.left + 13) << "the window moved";
    EXPECT_EQ(after.top, before.top + 7) << "the window moved";
    RECT client;
    GetClientRect(test_window(), &client);
    EXPECT_EQ(client.right, 512);
    EXPECT_EQ(client.bottom, 320) << "client area not 512x320 under a bar of seven menus";
    EXPECT_EQ(client_on_screen().left, moved_client.left);
    EXPECT_EQ(texts_of(kit_test_menu_bar()).size(), 7u);
    EXPECT_EQ(texts_of(kit_test_menu_bar()).front(), "\u30D5\u30A1\u30A4\u30EB\u30FB\u5B9F\u884C");
}

}  // namespace
