// Tests of the dialogs' hooks that both kits run: a test's hook answers the open-file dialog in its place and is
// given the title and the filters as the program passed them, and the hooks stay set when the window ends.
#include "platform/dialogs.h"
#include "platform/kit.h"
#include "platform/kit_hooks.h"
#include "platform/kit_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string hooked_title;
std::vector<FileFilter> hooked_filters;
std::vector<std::string> answer_with_paths(const std::string& title, const std::vector<FileFilter>& filters) {
    hooked_title = title;
    hooked_filters = filters;
    return {"/tmp/chosen.jpg", "C:\\second.png"};
}

TEST(DialogHook, AnswersInsteadOfTheDialog) {
    const std::vector<FileFilter> filters = {
        {"Images", "*.jpg;*.jpeg;*.png"}, {"JPEG Image(*.jpg;*.jpeg)", "*.jpg;*.jpeg"}, {"All(*.*)", "*.*"}};
    set_file_dialog_hook(answer_with_paths);
    EXPECT_EQ(open_file_dialog("拡大する画像を選択してください", filters, "jpg"),
              (std::vector<std::string>{"/tmp/chosen.jpg", "C:\\second.png"}));
    set_file_dialog_hook(nullptr);
    EXPECT_EQ(hooked_title, "拡大する画像を選択してください");
    ASSERT_EQ(hooked_filters.size(), 3u);
    EXPECT_EQ(hooked_filters[1].pattern, "*.jpg;*.jpeg");
}

int answer_yes(const std::string&, const std::string&) { return 1; }

// Guards against kit_end taking the tests' answers with the window: a program run that opens the window again would
// then show the real dialog and wait for a person. Read from the record, so that the fault fails rather than waits.
TEST(DialogHook, StaysSetWhenTheWindowEnds) {
    set_file_dialog_hook(answer_with_paths);
    set_yes_no_hook(answer_yes);
    kit_test_set_pacing(false);
    ASSERT_EQ(kit_init(), 0);
    kit_end();
    EXPECT_EQ(kit_hooks.file_dialog, answer_with_paths);
    EXPECT_EQ(kit_hooks.yes_no, answer_yes);
    set_file_dialog_hook(nullptr);
    set_yes_no_hook(nullptr);
    EXPECT_EQ(kit_hooks.file_dialog, nullptr);
    EXPECT_EQ(kit_hooks.yes_no, nullptr);
}

}  // namespace
