// Tests of the Win32 kit's menu bar, read back from the window's HMENU: lookup by text, ids, marks, greying,
// deletion, limits, waiting choices, and a rebuilt bar that leaves the window where it was.
#include "platform/win32/kit_win32_test_support.h"

#include <algorithm>
#include <functional>

namespace {

using MenuTest = KitTest;

// File: Open, separator, Exit; Edit: Open, Undo.
void build_two_menus() {
    ASSERT_EQ(menu_add_top("File"), 0);
    int file = menu_item_id("File");
    ASSERT_EQ(menu_add_child(file, "Open", -1), 0);
    ASSERT_EQ(menu_add_separator(file), 0);
    ASSERT_EQ(menu_add_child(file, "Exit", -1), 0);
    ASSERT_EQ(menu_add_top("Edit"), 0);
    int edit = menu_item_id("Edit");
    ASSERT_EQ(menu_add_child(edit, "Open", -1), 0);
    ASSERT_EQ(menu_add_child(edit, "Undo", -1), 0);
}

std::vector<std::string> texts_of(const std::vector<MenuSnapshotItem>& items) {
    std::vector<std::string> out;
    for (const MenuSnapshotItem& item : items) out.push_back(item.text);
    return out;
}

RECT client_on_screen() {
    RECT client;
    GetClientRect(test_window(), &client);
    MapWindowPoints(test_window(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

TEST_F(MenuTest, BarShowsItemsInOrderUnderTheirMenus) {
    EXPECT_EQ(GetMenu(test_window()), nullptr) << "an empty bar takes a line";
    build_two_menus();
    std::vector<MenuSnapshotItem> bar = kit_test_menu_bar();
    ASSERT_EQ(texts_of(bar), (std::vector<std::string>{"File", "Edit"}));
    EXPECT_EQ(texts_of(bar[0].children), (std::vector<std::string>{"Open", "", "Exit"}));
    EXPECT_EQ(texts_of(bar[1].children), (std::vector<std::string>{"Open", "Undo"}));
}

TEST_F(MenuTest, LookupByText) {
    build_two_menus();
    int file = menu_item_id("File");
    int edit = menu_item_id("Edit");
    struct Case {
        const char* fault;
        std::function<void()> check;
    };
    std::vector<Case> cases = {
        {"ids are not distinct",
         [&] {
             std::vector<int> ids = {file, edit, menu_item_id("Open"), menu_item_id("Exit"), menu_item_id("Undo")};
             std::sort(ids.begin(), ids.end());
             EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
             EXPECT_GT(ids.front(), 0);
         }},
        {"unknown text gets an id", [&] { EXPECT_EQ(menu_item_id("Paste"), -1); }},
        {"the separator is found by the empty text", [&] { EXPECT_EQ(menu_item_id(""), -1); }},
        {"a later item of the same text wins",
         [&] {
             menu_delete("Open", -1);  // the first "Open" is File's
             std::vector<MenuSnapshotItem> bar = kit_test_menu_bar();
             EXPECT_EQ(texts_of(bar[0].children), (std::vector<std::string>{"", "Exit"}));
             EXPECT_EQ(texts_of(bar[1].children), (std::vector<std::string>{"Open", "Undo"}));
         }},
        {"adding under an unknown id succeeds", [&] { EXPECT_EQ(menu_add_child(9999, "Lost", -1), -1); }},
        {"a caller's id that is taken is used twice", [&] { EXPECT_EQ(menu_add_child(file, "Again", edit), -1); }},
        {"an id WM_COMMAND cannot carry is taken", [&] { EXPECT_EQ(menu_add_child(edit, "Far", 70000), -1); }},
        {"a caller's free id is not used",
         [&] {
             EXPECT_EQ(menu_add_child(edit, "Redo", 500), 0);
             EXPECT_EQ(menu_item_id("Redo"), 500);
             kit_test_choose_menu("Redo");
             EXPECT_EQ(menu_chosen("Redo"), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        c.check();
    }
}

TEST_F(MenuTest, MarksShowAsCheckMarksAndSurviveBeingChosen) {
    build_two_menus();
    EXPECT_EQ(menu_set_mark("Undo", 0, 1), 0);
    EXPECT_TRUE(kit_test_menu_bar()[1].children[1].checked) << "mark not shown";
    kit_test_choose_menu("Undo");
    EXPECT_TRUE(kit_test_menu_bar()[1].children[1].checked) << "choosing a marked item removed its mark";
    EXPECT_EQ(menu_set_mark("Undo", 0, 0), 0);
    EXPECT_FALSE(kit_test_menu_bar()[1].children[1].checked) << "mark not cleared";
    kit_test_choose_menu("Undo");
    EXPECT_FALSE(kit_test_menu_bar()[1].children[1].checked) << "choosing an unmarked item marked it";
    EXPECT_FALSE(kit_test_menu_bar()[1].children[0].checked) << "another item was marked";
    EXPECT_EQ(menu_set_mark("Paste", 0, 1), -1) << "marking an unknown item succeeded";
}

TEST_F(MenuTest, AmpersandsAndJapaneseShowAsGiven) {
    ASSERT_EQ(menu_add_top("Save & Quit"), 0);
    ASSERT_EQ(menu_add_child(menu_item_id("Save & Quit"), "Full Power!!!!&", -1), 0);
    ASSERT_EQ(menu_add_top("\u30CE\u30A4\u30BA\u9664\u53BB \U0001F431"), 0);
    std::vector<MenuSnapshotItem> bar = kit_test_menu_bar();
    EXPECT_EQ(bar[0].text, "Save & Quit");
    EXPECT_EQ(bar[0].children[0].text, "Full Power!!!!&");
    EXPECT_EQ(bar[1].text, "\u30CE\u30A4\u30BA\u9664\u53BB \U0001F431") << "text lost on its way to UTF-16";
    EXPECT_EQ(menu_item_id("\u30CE\u30A4\u30BA\u9664\u53BB \U0001F431"), menu_item_id("Save & Quit") + 2);
}

TEST_F(MenuTest, DeleteRemovesTheItemAndItsList) {
    build_two_menus();
    EXPECT_EQ(menu_delete("File", -1), 0);
    EXPECT_EQ(texts_of(kit_test_menu_bar()), (std::vector<std::string>{"Edit"}));
    EXPECT_EQ(menu_item_id("Exit"), -1) << "child of a deleted menu still found";
    EXPECT_EQ(menu_item_id("Open"), menu_item_id("Edit") + 1) << "\"Open\" should now be Edit's";
    EXPECT_EQ(menu_delete("File", -1), -1) << "deleting a missing item reported success";
    EXPECT_EQ(menu_delete("Edit", -1), 0);
    EXPECT_EQ(GetMenu(test_window()), nullptr) << "an empty bar still takes a line";
    RECT client;
    GetClientRect(test_window(), &client);
    EXPECT_EQ(client.bottom, 320) << "the client area changed size without the bar";
}

TEST_F(MenuTest, AnItemWithChildrenBecomesASubMenuInItsPlace) {
    build_two_menus();
    ASSERT_EQ(menu_add_child(menu_item_id("Undo"), "Step", -1), 0);
    std::vector<MenuSnapshotItem> bar = kit_test_menu_bar();
    EXPECT_EQ(texts_of(bar[1].children), (std::vector<std::string>{"Open", "Undo"}));
    EXPECT_EQ(texts_of(bar[1].children[1].children), (std::vector<std::string>{"Step"}));
    kit_test_choose_menu("Step");
    EXPECT_EQ(menu_chosen("Step"), 1);
    EXPECT_EQ(menu_delete("Undo", -1), 0);
    EXPECT_EQ(menu_item_id("Step"), -1) << "the sub-menu's item outlived it";
}

TEST_F(MenuTest, AtMost128Items) {
    ASSERT_EQ(menu_add_top("Top"), 0);
    int top = menu_item_id("Top");
    for (int i = 1; i < 127; i++) ASSERT_EQ(menu_add_child(top, ("item " + std::to_string(i)).c_str(), -1), 0);
    ASSERT_EQ(menu_add_separator(top), 0);
    EXPECT_EQ(menu_add_child(top, "one too many", -1), -1);
    EXPECT_EQ(menu_add_separator(top), -1);
    EXPECT_EQ(menu_add_top("one too many"), -1);
    ASSERT_EQ(menu_delete("item 5", -1), 0);
    EXPECT_EQ(menu_add_child(top, "room again", -1), 0) << "a deleted item's place is not freed";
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

struct PendingCase {
    const char* fault;
    void (*act)();
    std::vector<int> answers;  // successive menu_chosen("Open") results
};

class PendingTest : public KitTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingTest, ChosenItemsAreReportedOnce) {
    build_two_menus();
    GetParam().act();
    std::vector<int> answers;
    for (size_t i = 0; i < GetParam().answers.size(); i++) answers.push_back(menu_chosen("Open"));
    EXPECT_EQ(answers, GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PendingTest,
    ::testing::Values(
        PendingCase{"a choice is reported more than once", [] { kit_test_choose_menu("Open"); }, {1, 0, 0}},
        PendingCase{"two choices of one item before asking count twice",
                    [] {
                        kit_test_choose_menu("Open");
                        kit_test_choose_menu("Open");
                    },
                    {1, 0}},
        PendingCase{"an item never chosen is reported", [] {}, {0}},
        PendingCase{"choosing another item is reported for this one", [] { kit_test_choose_menu("Exit"); }, {0}},
        PendingCase{"a WM_COMMAND posted by the system is lost",
                    [] {
                        PostMessageW(test_window(), WM_COMMAND, MAKEWPARAM(menu_item_id("Open"), 0), 0);
                        pump_messages();
                    },
                    {1, 0}},
        PendingCase{"a control's notification is taken for a menu choice",
                    [] {
                        SendMessageW(test_window(), WM_COMMAND, MAKEWPARAM(menu_item_id("Open"), BN_CLICKED),
                                     reinterpret_cast<LPARAM>(test_window()));
                    },
                    {0}},
        PendingCase{"a deleted item's choice is reported for a new item of the same text",
                    [] {
                        kit_test_choose_menu("Open");
                        menu_delete("File", -1);
                        menu_delete("Edit", -1);
                        menu_add_top("Again");
                        menu_add_child(menu_item_id("Again"), "Open", -1);
                    },
                    {0}},
        PendingCase{"more than 64 choices wait",
                    [] {
                        int edit = menu_item_id("Edit");
                        menu_delete("File", -1);
                        for (int i = 0; i < 64; i++) {
                            std::string name = "item " + std::to_string(i);
                            menu_add_child(edit, name.c_str(), -1);
                            kit_test_choose_menu(name.c_str());
                        }
                        kit_test_choose_menu("Open");  // the 65th
                    },
                    {0}}),
    [](const ::testing::TestParamInfo<PendingCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(MenuTest, AChoiceWaitsAgainOnceTaken) {
    build_two_menus();
    int edit = menu_item_id("Edit");
    for (int i = 0; i < 63; i++) {
        std::string name = "item " + std::to_string(i);
        menu_add_child(edit, name.c_str(), -1);
        kit_test_choose_menu(name.c_str());
    }
    kit_test_choose_menu("Open");
    kit_test_choose_menu("Exit");  // 65th: refused
    EXPECT_EQ(menu_chosen("Exit"), 0);
    EXPECT_EQ(menu_chosen("Open"), 1);
    kit_test_choose_menu("Exit");  // room again
    EXPECT_EQ(menu_chosen("Exit"), 1) << "a taken choice does not free its place";
}

// A greyed item that could still be chosen would start what it stands for with nothing to act on.
TEST_F(MenuTest, GreyedItemsShowButCannotBeChosen) {
    build_two_menus();
    auto enabled = [](int menu, int item) { return kit_test_menu_bar()[menu].children[item].enabled; };
    struct Case {
        const char* fault;
        const char* name;
        int enabled;
        int result;
        bool file_exit_enabled;
        int chosen;
    };
    const std::vector<Case> cases = {
        {"greying failed", "Exit", 0, 0, false, 0},
        {"greying twice is not harmless", "Exit", 0, 0, false, 0},
        {"could not be enabled again", "Exit", 1, 0, true, 1},
        {"an unknown item is greyed", "Paste", 0, -1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(menu_set_enabled(c.name, c.enabled), c.result);
        EXPECT_EQ(enabled(0, 2), c.file_exit_enabled);
        kit_test_choose_menu("Exit");
        EXPECT_EQ(menu_chosen("Exit"), c.chosen);
    }
    EXPECT_TRUE(enabled(1, 0)) << "another item was greyed";
    // A choice made while the item was live is not lost by greying it afterwards.
    kit_test_choose_menu("Undo");
    menu_set_enabled("Undo", 0);
    EXPECT_EQ(menu_chosen("Undo"), 1);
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
