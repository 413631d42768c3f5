// Checks the menu bar through the kit's view of it: order and labels in both languages, check marks,
// and language switches that keep seven menus and leave the window where it was.
#include "app/menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/current_settings.h"
#include "app/settings_of_test.h"
#include "platform/kit.h"
#include "platform/kit_test.h"

namespace {

// Drives the menu code against a real kit window and reads the bar back as a snapshot, which is
// compared with label tables written out here rather than taken from the program's texts. The kit
// is started once for the suite, while SetUp empties the bar and restores the default settings
// before a test. Tests build a bar, act on it through the functions of app/menu.h, let the kit
// handle its messages, and compare labels, marks or window position. The enabled state of the
// cancel item is not reset by SetUp, so the test that changes it cleans up itself.
struct MenuLabels {
    std::string name;
    std::vector<std::string> items;
};

// The empty label in the first menu is the separator above the exit item.
const std::vector<MenuLabels> english_bar = {
    {"File", {"Image select and execute", "Cancel conversions", "", "Exit"}},
    {"Anti_noise", {"None", "Low", "High"}},
    {"Scale", {"x1.0", "x1.5", "x1.6", "x2.0"}},
    {"CPU", {"Half", "Almost all", "Full Power!!!!"}},
    {"Output", {"Same folder of Input file", "\"output\" folder"}},
    {"Warning", {"Show warning", "Not show warning"}},
    {"Language", {"Japanese", "English"}},
};
const std::vector<MenuLabels> japanese_bar = {
    {"ファイル・実行", {"画像を選択して拡大", "変換を中止", "", "終了"}},
    {"ノイズ除去", {"なし", "弱", "強"}},
    {"拡大倍率", {"拡大しない", "1.5倍", "1.6倍", "2.0倍"}},
    {"CPU", {"コアを半分使う", "コアを1個残して全部使う", "全力でぶっぱ"}},
    {"出力先", {"元画像と同じフォルダへ出力", "outputフォルダに出力"}},
    {"警告", {"大きい画像を変換する前に警告する", "警告を表示しない"}},
    {"Language", {"日本語", "English"}},
};

std::vector<MenuLabels> bar_labels() {
    std::vector<MenuLabels> bar;
    for (const MenuSnapshotItem& top : kit_test_menu_bar()) {
        MenuLabels menu{top.text, {}};
        for (const MenuSnapshotItem& item : top.children) menu.items.push_back(item.text);
        bar.push_back(menu);
    }
    return bar;
}

// The checked item's label in each of the bar's menus, "" where none is checked.
std::vector<std::string> marks() {
    // One entry per menu in bar order, so the File menu, which has no marks, gives "" at index 0.
    std::vector<std::string> result;
    for (const MenuSnapshotItem& top : kit_test_menu_bar()) {
        std::string checked;
        int count = 0;
        for (const MenuSnapshotItem& item : top.children) {
            if (item.checked) {
                checked = item.text;
                count++;
            }
        }
        // Two marks in one group must not pass as the last one found.
        result.push_back(count > 1 ? "<several>" : checked);
    }
    return result;
}

void expect_bar(const std::vector<MenuLabels>& expected) {
    std::vector<MenuLabels> bar = bar_labels();
    // A fatal check, since the loop below indexes both lists by the size of the first.
    ASSERT_EQ(bar.size(), expected.size());
    for (size_t i = 0; i < bar.size(); i++) {
        EXPECT_EQ(bar[i].name, expected[i].name) << "menu " << i;
        EXPECT_EQ(bar[i].items, expected[i].items) << "menu " << expected[i].name;
    }
}

class MenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to be set before kit_init; the final 0 keeps a platform already chosen in the
        // environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        set_window_title("mirelo_win_tandrup");
        set_graph_mode(512, 320, 32, 60);
        set_window_size(512, 320);
        set_windowed(1);
        ASSERT_EQ(kit_init(), 0);
        pump_messages();
    }
    static void TearDownTestSuite() { kit_end(); }
    void SetUp() override {
        // Deletes by the labels the bar itself reports, so it works whichever language the last
        // test left, and for a lone placeholder too.
        for (const MenuSnapshotItem& top : kit_test_menu_bar()) menu_delete(top.text.c_str(), -1);
        ASSERT_TRUE(kit_test_menu_bar().empty());
        conversion_settings = ConversionSettings{};
    }
    // Sets eng first because the mark functions look up labels in that language, not in the one
    // passed to build_menu.
    void build(int eng) {
        conversion_settings.eng = eng;
        build_menu(eng);
        pump_messages();
    }
};

struct BuildCase {
    const char* fault;
    ConversionSettings settings;
    const std::vector<MenuLabels>* bar;
    std::vector<std::string> marks;
};

TEST_F(MenuTest, BuildShowsTheStoredLanguageInTableOrderWithTheStoredMarks) {
    // The arguments of settings_of run noise, size, core, output, caution, eng. In the second case
    // 2, 1, 2, 1, 1, 1 picks the third noise item "High", the second scale "x1.5", the third core
    // item, and the second item of the last three groups.
    const std::vector<BuildCase> cases = {
        {"defaults in Japanese: 2.0x and Japanese marked",
         settings_of(0, 3, 0, 0, 0, 0),
         &japanese_bar,
         {"", "なし", "2.0倍", "コアを半分使う", "元画像と同じフォルダへ出力", "大きい画像を変換する前に警告する",
          "日本語"}},
        {"English bar marks the English items",
         settings_of(2, 1, 2, 1, 1, 1),
         &english_bar,
         {"", "High", "x1.5", "Full Power!!!!", "\"output\" folder", "Not show warning", "English"}},
        {"eng 2 builds English yet marks no language",
         settings_of(1, 2, 1, 0, 0, 2),
         &english_bar,
         {"", "Low", "x1.6", "Almost all", "Same folder of Input file", "Show warning", ""}},
        {"size 7 and negative values mark nothing in their groups",
         settings_of(-1, 7, 3, -5, 2, 0),
         &japanese_bar,
         {"", "", "", "", "", "", "日本語"}},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.fault);
        // Called by hand because the cases share one test: without it the next bar would be added
        // to the one before. It also resets the settings, so the case's own are assigned after it.
        SetUp();
        conversion_settings = c.settings;
        build(c.settings.eng);
        expect_bar(*c.bar);
        EXPECT_EQ(marks(), c.marks);
    }
}

struct MarkCase {
    const char* fault;
    void (*setter)(int32_t);
    // Index in the bar, with File at 0, noise at 1 and language at 6.
    size_t menu;
    int32_t value;
    const char* marked;  // "" for no mark
};

// Compares the marks of the whole bar after a setter, so a change in another group fails as well
// as a wrong one in its own.
TEST_F(MenuTest, EachSetterMovesTheMarkOfItsOwnGroupOnly) {
    const std::vector<MarkCase> cases = {
        {"noise low", mark_noise, 1, 1, "Low"},
        {"noise high is the last item, not past it", mark_noise, 1, 2, "High"},
        {"noise 3 is out of range", mark_noise, 1, 3, ""},
        {"noise -1 would index before the group", mark_noise, 1, -1, ""},
        {"scale 1.0", mark_scale, 2, 0, "x1.0"},
        {"scale 2.0", mark_scale, 2, 3, "x2.0"},
        {"scale 4 is out of range", mark_scale, 2, 4, ""},
        {"core all", mark_core, 3, 2, "Full Power!!!!"},
        {"core 3 is out of range", mark_core, 3, 3, ""},
        {"output folder", mark_output, 4, 1, "\"output\" folder"},
        {"output 2 is out of range", mark_output, 4, 2, ""},
        {"caution hide", mark_caution, 5, 1, "Not show warning"},
        {"caution -1", mark_caution, 5, -1, ""},
        {"language Japanese", mark_language, 6, 0, "Japanese"},
        {"language 2 is English text but no item", mark_language, 6, 2, ""},
    };
    conversion_settings = settings_of(0, 0, 0, 0, 0, 1);
    build(1);
    // The starting state that the cases are measured against: the first item in the five setting
    // groups and "English" in the last.
    const std::vector<std::string> before = marks();
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.fault);
        // Value 1 exists in all six groups, so there is surely a mark to clear, even where the
        // value under test marks nothing.
        c.setter(1);  // an earlier mark that must be cleared
        c.setter(c.value);
        std::vector<std::string> expected = before;
        expected[c.menu] = c.marked;
        EXPECT_EQ(marks(), expected);
        // Back to the state in before for the five setting groups. Language started at 1, so this
        // leaves "Japanese" marked instead; that does no harm as long as the language cases stay
        // last, since expected replaces their own entry.
        c.setter(0);
    }
}

// Setting a mark that is already there must neither remove it nor add a second; marks() would give
// "" or "<several>".
TEST_F(MenuTest, MarkingTheMarkedValueAgainKeepsOneMark) {
    build(0);
    mark_scale(3);
    mark_scale(3);
    EXPECT_EQ(marks()[2], "2.0倍");
}

TEST_F(MenuTest, LanguageSwitchesKeepSevenMenusMarksAndTheWindowPosition) {
    conversion_settings = settings_of(2, 1, 2, 1, 1, 0);
    build(0);
    // Read after the build, because SetUp has emptied the bar and that may move the window.
    const int x = kit_test_window_x();
    const int y = kit_test_window_y();

    rebuild_menu(1);
    pump_messages();
    EXPECT_EQ(conversion_settings.eng, 1);
    expect_bar(english_bar);
    // The same stored values as before, now under their English labels: 2 is "High" and size 1 is
    // "x1.5".
    EXPECT_EQ(marks(), (std::vector<std::string>{"", "High", "x1.5", "Full Power!!!!", "\"output\" folder",
                                                 "Not show warning", "English"}));
    EXPECT_EQ(kit_test_window_x(), x);
    EXPECT_EQ(kit_test_window_y(), y);

    // The way back is tested too, since teardown must then find the menus by their English labels.
    rebuild_menu(0);
    pump_messages();
    EXPECT_EQ(conversion_settings.eng, 0);
    expect_bar(japanese_bar);
    EXPECT_EQ(marks(), (std::vector<std::string>{"", "強", "1.5倍", "全力でぶっぱ", "outputフォルダに出力",
                                                 "警告を表示しない", "日本語"}));
    EXPECT_EQ(kit_test_window_x(), x);
    EXPECT_EQ(kit_test_window_y(), y);
}

// Cancel must be live exactly while there is work, in either language and across a rebuild of the bar.
TEST_F(MenuTest, CancelIsGreyedWhileIdleAndKeepsItsStateThroughALanguageSwitch) {
    // Found by position, second item of the first menu, so the same check serves both languages.
    auto cancel_live = [] { return kit_test_menu_bar()[0].children[1].enabled; };
    // The flag outlives a bar and a test, so the start state is set here before building.
    set_cancel_enabled(false);
    build(0);
    struct Step {
        const char* fault;
        void (*act)();
        bool live;
    };
    // The steps build on one another: the rebuilds come once while the item is live and once while
    // it is greyed, so a rebuild that forces either state fails.
    const std::vector<Step> steps = {
        {"live before any work", [] {}, false},
        {"not made live by work", [] { set_cancel_enabled(true); }, true},
        {"the switch to English greyed it", [] { rebuild_menu(1); }, true},
        {"not greyed when the work ended", [] { set_cancel_enabled(false); }, false},
        {"the switch back to Japanese made it live", [] { rebuild_menu(0); }, false},
        {"not live again for new work", [] { set_cancel_enabled(true); }, true},
    };
    for (const Step& step : steps) {
        step.act();
        pump_messages();
        EXPECT_EQ(cancel_live(), step.live) << step.fault;
        // The flag and the item in the bar are separate, and a rebuild relies on the two agreeing.
        EXPECT_EQ(cancel_is_enabled(), step.live) << step.fault;
    }
    // A greyed item cannot be chosen.
    set_cancel_enabled(false);
    // The last rebuild went to Japanese, so the item is chosen by its Japanese label.
    kit_test_choose_menu("変換を中止");
    EXPECT_EQ(menu_chosen("変換を中止"), 0);
    set_cancel_enabled(true);
    // The same choice on a live item must register, which shows that the 0 above came from the
    // greying and not from a wrong label.
    kit_test_choose_menu("変換を中止");
    EXPECT_EQ(menu_chosen("変換を中止"), 1);
    // Leaves the item greyed for later tests, as SetUp does not touch the flag.
    set_cancel_enabled(false);
}

TEST_F(MenuTest, TeardownLeavesOnlyThePlaceholder) {
    build(1);
    teardown_menu();
    // Seven menus removed and one placeholder added leaves exactly one entry.
    std::vector<MenuLabels> bar = bar_labels();
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].name, "_");
}

}  // namespace
