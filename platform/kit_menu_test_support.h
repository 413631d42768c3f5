// The menus the menu tests of both kits build, and the texts of a bar read back.
#pragma once

#include "platform/kit_test_fixture.h"

#include <string>
#include <vector>

// File: Open, separator, Exit; Edit: Open, Undo.
inline void build_two_menus() {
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

inline std::vector<std::string> texts_of(const std::vector<MenuSnapshotItem>& items) {
    std::vector<std::string> out;
    for (const MenuSnapshotItem& item : items) out.push_back(item.text);
    return out;
}
