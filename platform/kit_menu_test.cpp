// Tests of the menu bar that both kits run, read back from the menus the system shows: lookup by text, ids, marks,
// greying, deletion, sub-menus, limits and waiting choices; and the shared menu table's own rules.
#include "platform/kit_menu_table.h"
#include "platform/kit_menu_test_support.h"

#include <algorithm>
#include <functional>

namespace {

using MenuTest = KitTest;

// A separator reads back as an empty text and takes a place among its menu's children, so Exit is
// File's child 2, not 1. Other tests here index the bar on that footing.
TEST_F(MenuTest, BarShowsItemsInOrderUnderTheirMenus) {
    build_two_menus();
    std::vector<MenuSnapshotItem> bar = kit_test_menu_bar();
    // This one is fatal because the lines below index bar[0] and bar[1], which would be out of
    // range on a shorter bar.
    ASSERT_EQ(texts_of(bar), (std::vector<std::string>{"File", "Edit"}));
    EXPECT_EQ(texts_of(bar[0].children), (std::vector<std::string>{"Open", "", "Exit"}));
    EXPECT_EQ(texts_of(bar[1].children), (std::vector<std::string>{"Open", "Undo"}));
}

// The checks share one bar and run in the order listed, so a check that deletes or adds an item
// changes what the ones after it see. A new check belongs where the bar is in the state it needs.
TEST_F(MenuTest, LookupByText) {
    build_two_menus();
    int file = menu_item_id("File");
    int edit = menu_item_id("Edit");
    struct Case {
        // Names what has gone wrong when the check fails, not what is expected. The other case
        // tables follow the same convention.
        const char* fault;
        std::function<void()> check;
    };
    std::vector<Case> cases = {
        {"ids are not distinct",
         [&] {
             std::vector<int> ids = {file, edit, menu_item_id("Open"), menu_item_id("Exit"), menu_item_id("Undo")};
             std::sort(ids.begin(), ids.end());
             // std::unique only finds equal neighbours, hence the sort first. The sort also puts
             // the smallest id in front, so the test below it covers all five and would catch a -1
             // from a failed lookup.
             EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
             EXPECT_GT(ids.front(), 0);
         }},
        {"unknown text gets an id", [&] { EXPECT_EQ(menu_item_id("Paste"), -1); }},
        {"the separator is found by the empty text", [&] { EXPECT_EQ(menu_item_id(""), -1); }},
        {"a later item of the same text wins",
         [&] {
             // Lookup takes the first match in the order the items were made, and File's "Open"
             // was made before Edit's. With it gone, the name leads to Edit's, which this deletion
             // must leave alone.
             menu_delete("Open", -1);  // the first "Open" is File's
             std::vector<MenuSnapshotItem> bar = kit_test_menu_bar();
             EXPECT_EQ(texts_of(bar[0].children), (std::vector<std::string>{"", "Exit"}));
             EXPECT_EQ(texts_of(bar[1].children), (std::vector<std::string>{"Open", "Undo"}));
         }},
        {"adding under an unknown id succeeds", [&] { EXPECT_EQ(menu_add_child(9999, "Lost", -1), -1); }},
        {"a caller's id that is taken is used twice", [&] { EXPECT_EQ(menu_add_child(file, "Again", edit), -1); }},
        {"a caller's id below 1 is used", [&] { EXPECT_EQ(menu_add_child(file, "Zero", 0), -1); }},
        {"a caller's free id is not used",
         [&] {
             // An id the caller picks is taken when it is above 0, within the table's limit and
             // unused. The call answers 0 for success, not the id, so the id is looked up
             // afterwards.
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

// Undo is child 1 of Edit, which is entry 1 of the bar. The bar is read afresh for each look,
// since a snapshot taken earlier would not show a later change.
TEST_F(MenuTest, MarksShowAsCheckMarksAndSurviveBeingChosen) {
    build_two_menus();
    EXPECT_EQ(menu_set_mark("Undo", 0, 1), 0);
    EXPECT_TRUE(kit_test_menu_bar()[1].children[1].checked) << "mark not shown";
    // A choice must leave the mark as the program set it, so this is tried both with the mark on
    // and, further down, with it off.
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
    // The last character lies outside the 16-bit range of Unicode, so a system that takes UTF-16
    // needs a surrogate pair for it.
    ASSERT_EQ(menu_add_top("\u30CE\u30A4\u30BA\u9664\u53BB \U0001F431"), 0);
    std::vector<MenuSnapshotItem> bar = kit_test_menu_bar();
    EXPECT_EQ(bar[0].text, "Save & Quit");
    EXPECT_EQ(bar[0].children[0].text, "Full Power!!!!&");
    EXPECT_EQ(bar[1].text, "\u30CE\u30A4\u30BA\u9664\u53BB \U0001F431") << "text lost on its way to the system";
    // Looking the name up checks the table's copy as well as the shown one. The 2 counts the items
    // made since "Save & Quit": its child has the next id and this item the one after, as fresh
    // ids run upwards.
    EXPECT_EQ(menu_item_id("\u30CE\u30A4\u30BA\u9664\u53BB \U0001F431"), menu_item_id("Save & Quit") + 2);
}

TEST_F(MenuTest, DeleteRemovesTheItemAndItsList) {
    build_two_menus();
    EXPECT_EQ(menu_delete("File", -1), 0);
    EXPECT_EQ(texts_of(kit_test_menu_bar()), (std::vector<std::string>{"Edit"}));
    EXPECT_EQ(menu_item_id("Exit"), -1) << "child of a deleted menu still found";
    // Edit's "Open" was added straight after Edit, so its id is one higher. File's "Open" was made
    // before Edit and would have a lower id, so a leftover of it would fail here.
    EXPECT_EQ(menu_item_id("Open"), menu_item_id("Edit") + 1) << "\"Open\" should now be Edit's";
    EXPECT_EQ(menu_delete("File", -1), -1) << "deleting a missing item reported success";
}

TEST_F(MenuTest, AnItemWithChildrenBecomesASubMenuInItsPlace) {
    build_two_menus();
    // Undo starts as a plain item. Giving it a child must turn it into a sub-menu without moving
    // it or changing its text.
    ASSERT_EQ(menu_add_child(menu_item_id("Undo"), "Step", -1), 0);
    std::vector<MenuSnapshotItem> bar = kit_test_menu_bar();
    EXPECT_EQ(texts_of(bar[1].children), (std::vector<std::string>{"Open", "Undo"}));
    EXPECT_EQ(texts_of(bar[1].children[1].children), (std::vector<std::string>{"Step"}));
    kit_test_choose_menu("Step");
    EXPECT_EQ(menu_chosen("Step"), 1);
    // Deletion takes the whole sub-tree, so Step must go although only its parent is named.
    EXPECT_EQ(menu_delete("Undo", -1), 0);
    EXPECT_EQ(menu_item_id("Step"), -1) << "the sub-menu's item outlived it";
}

TEST_F(MenuTest, AtMost128Items) {
    ASSERT_EQ(menu_add_top("Top"), 0);
    int top = menu_item_id("Top");
    // The limit counts every item, the top one and separators included: Top, then "item 1" to
    // "item 126", then the separator make 1 + 126 + 1 = 128.
    for (int i = 1; i < 127; i++) ASSERT_EQ(menu_add_child(top, ("item " + std::to_string(i)).c_str(), -1), 0);
    ASSERT_EQ(menu_add_separator(top), 0);
    EXPECT_EQ(menu_add_child(top, "one too many", -1), -1);
    EXPECT_EQ(menu_add_separator(top), -1);
    EXPECT_EQ(menu_add_top("one too many"), -1);
    // One deletion brings the table to 127 items, which leaves room for exactly one more.
    ASSERT_EQ(menu_delete("item 5", -1), 0);
    EXPECT_EQ(menu_add_child(top, "room again", -1), 0) << "a deleted item's place is not freed";
}

struct PendingCase {
    const char* fault;
    // A plain function pointer, so the lambdas in the table cannot capture anything and must look
    // up the ids they need themselves.
    void (*act)();
    // Its length also sets how often the question is asked, so {1, 0, 0} checks that two further
    // questions get nothing.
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

// Each row becomes a test of its own on a newly built bar. GoogleTest allows only letters, digits
// and underscores in these names, so the row's index is used instead of its fault text, and moving
// a row renames its test.
INSTANTIATE_TEST_SUITE_P(
    Rules, PendingTest,
    ::testing::Values(
        PendingCase{"a choice is reported more than once", [] { kit_test_choose_menu("Open"); }, {1, 0, 0}},
        PendingCase{"two choices of one item before asking count twice",
                    [] {
                        kit_test_choose_menu("Open");
                        // The item is already pending, so the second choice neither marks it again
                        // nor raises the count.
                        kit_test_choose_menu("Open");
                    },
                    {1, 0}},
        PendingCase{"an item never chosen is reported", [] {}, {0}},
        PendingCase{"choosing another item is reported for this one", [] { kit_test_choose_menu("Exit"); }, {0}},
        PendingCase{"a deleted item's choice is reported for a new item of the same text",
                    [] {
                        kit_test_choose_menu("Open");
                        // Both menus go, as each has an "Open". Otherwise the name would find
                        // Edit's old item before the new one.
                        menu_delete("File", -1);
                        menu_delete("Edit", -1);
                        menu_add_top("Again");
                        menu_add_child(menu_item_id("Again"), "Open", -1);
                    },
                    {0}},
        PendingCase{"a choice waiting on an item that became a sub-menu is reported",
                    [] {
                        kit_test_choose_menu("Open");
                        // File's "Open" is still the first match afterwards, so the answer of 0
                        // shows that its waiting choice was dropped, not that the name now leads
                        // elsewhere.
                        menu_add_child(menu_item_id("Open"), "Recent", -1);
                    },
                    {0}},
        PendingCase{"more than 64 choices wait",
                    [] {
                        int edit = menu_item_id("Edit");
                        // With File gone, "Open" means Edit's item. The id of Edit stays valid,
                        // since only File's sub-tree is removed.
                        menu_delete("File", -1);
                        for (int i = 0; i < 64; i++) {
                            std::string name = "item " + std::to_string(i);
                            menu_add_child(edit, name.c_str(), -1);
                            kit_test_choose_menu(name.c_str());
                        }
                        // 64 choices already wait, so this one is refused and the item is never
                        // marked pending.
                        kit_test_choose_menu("Open");  // the 65th
                    },
                    {0}}),
    [](const ::testing::TestParamInfo<PendingCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(MenuTest, AChoiceWaitsAgainOnceTaken) {
    build_two_menus();
    int edit = menu_item_id("Edit");
    // 63 choices here and "Open" below fill the 64 places. The bar then holds 7 + 63 = 70 items,
    // well under the limit of 128, so only the limit on choices is at work.
    for (int i = 0; i < 63; i++) {
        std::string name = "item " + std::to_string(i);
        menu_add_child(edit, name.c_str(), -1);
        kit_test_choose_menu(name.c_str());
    }
    kit_test_choose_menu("Open");
    kit_test_choose_menu("Exit");  // 65th: refused
    EXPECT_EQ(menu_chosen("Exit"), 0);
    EXPECT_EQ(menu_chosen("Open"), 1);
    // The refused choice was not kept for later, so Exit has to be chosen again once taking "Open"
    // has brought the count down to 63.
    kit_test_choose_menu("Exit");  // room again
    EXPECT_EQ(menu_chosen("Exit"), 1) << "a taken choice does not free its place";
}

// A greyed item that could still be chosen would start what it stands for with nothing to act on.
TEST_F(MenuTest, GreyedItemsShowButCannotBeChosen) {
    build_two_menus();
    // Takes a new snapshot at each call, so it shows the state after the latest change. Both
    // indexes count from 0.
    auto enabled = [](int menu, int item) { return kit_test_menu_bar()[menu].children[item].enabled; };
    struct Case {
        const char* fault;
        const char* name;
        int enabled;
        int result;
        // Checked in every row, also when another name is given: greying the unknown "Paste" must
        // fail and leave Exit as it was.
        bool file_exit_enabled;
        int chosen;
    };
    const std::vector<Case> cases = {
        {"greying failed", "Exit", 0, 0, false, 0},
        {"greying twice is not harmless", "Exit", 0, 0, false, 0},
        {"could not be enabled again", "Exit", 1, 0, true, 1},
        {"an unknown item is greyed", "Paste", 0, -1, true, 1},
    };
    // The rows build on each other: the second greys an item already grey, and the last relies on
    // the third having enabled Exit again. Asking for the choice also takes it, so no row leaves
    // one waiting for the next.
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
    // Greying stops new choices only. Undo's choice was noted before, so it must still be
    // reported.
    menu_set_enabled("Undo", 0);
    EXPECT_EQ(menu_chosen("Undo"), 1);
}

// --- the table alone, without a window ---

TEST(MenuTable, AmpersandsAreDoubledForTheSystemAndUndoneWhenReadBack) {
    // Each row is checked in both directions. For "a&&b" every '&' is doubled to give "a&&&&b",
    // and reading back keeps one of each pair, which gives "a&&b" again.
    struct Case {
        const char* fault;
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"plain text changed", "Open", "Open"},
        {"a lone '&' would underline the next letter", "Save & Quit", "Save && Quit"},
        {"a trailing '&' lost", "Full Power!!!!&", "Full Power!!!!&&"},
        {"two '&' in a row read back as one", "a&&b", "a&&&&b"},
        {"bytes of other scripts changed", "\u30CE\u30A4\u30BA&\U0001F431", "\u30CE\u30A4\u30BA&&\U0001F431"},
        {"the empty text changed", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(kit_menu_shown_text(c.text), c.shown);
        EXPECT_EQ(kit_menu_plain_text(c.shown), c.text);
    }
}

// Items with these ids, nothing else.
std::vector<KitMenuItem> items_with_ids(const std::vector<int>& ids) {
    std::vector<KitMenuItem> items(ids.size());
    // All other fields keep their defaults, as only the ids matter to the functions tested with
    // these items.
    for (size_t i = 0; i < ids.size(); i++) items[i].id = ids[i];
    return items;
}

// A system that carries small ids (WM_COMMAND's 16 bits) must never be handed one past its limit, nor one in use.
TEST(MenuTable, FreshIdsWrapWithinTheLimitAndSkipThoseInUse) {
    // Works on a table of its own, so the kits' shared one is untouched. Asking for an id does not
    // reserve it: only 2 and 4 are ever in use, so five calls give 1, 3, 5, then after the wrap 1
    // and 3 again.
    KitMenuTable table;
    table.max_id = 5;
    table.items = items_with_ids({2, 4});
    struct Case {
        const char* fault;
        int expected;
    };
    const std::vector<Case> cases = {
        {"the first free id not given", 1},        {"an id in use given again", 3},
        {"an id in use given again after it", 5},  {"an id past the limit given", 1},
        {"the ids did not start again from 1", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(kit_menu_fresh_id(table), c.expected);
    }
    // With all five ids taken, the search gives up after max_id tries instead of going round for
    // ever.
    table.items = items_with_ids({1, 2, 3, 4, 5});
    EXPECT_EQ(kit_menu_fresh_id(table), -1) << "an id given when every one is in use";
    // 6 is unused, so only the limit of 5 can refuse it, whereas 3 is within the limit and refused
    // as taken. -1 passes even now that no id is free, because it only asks the kit to pick.
    EXPECT_FALSE(kit_menu_id_allowed(table, 6)) << "a caller's id past the limit allowed";
    EXPECT_FALSE(kit_menu_id_allowed(table, 3)) << "a caller's id in use allowed";
    EXPECT_TRUE(kit_menu_id_allowed(table, -1)) << "asking the kit to pick refused";
}

}  // namespace
