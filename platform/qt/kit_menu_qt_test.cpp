// Tests of what the Qt kit's menu bar does to the window: the first item centres it, a rebuilt bar leaves it where
// it was, and it keeps one size. The menu rules both kits share are tested in platform/kit_menu_test.cpp.
#include "platform/qt/kit_qt_test_support.h"
#include "platform/kit_menu_test_support.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>

namespace {

using MenuTest = KitTest;

TEST_F(MenuTest, FirstItemCentresTheWindow) {
    ASSERT_EQ(menu_add_top("File"), 0);
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto* window = static_cast<QWidget*>(main_window_handle());
    EXPECT_EQ(kit_test_window_x(), screen.x() + (screen.width() - window->frameGeometry().width()) / 2);
    EXPECT_EQ(kit_test_window_y(), screen.y() + (screen.height() - window->frameGeometry().height()) / 2);
}

TEST_F(MenuTest, SwitchingTheBarWithAPlaceholderKeepsTheWindowAndItsClientArea) {
    build_two_menus();
    auto* window = static_cast<QWidget*>(main_window_handle());
    QPoint before = window->pos();
    window->move(before + QPoint(13, 7));  // the user moved it
    QPoint moved = window->pos();
    int bar_height = window->height() - 320;
    EXPECT_GT(bar_height, 0) << "no room for the bar";

    ASSERT_EQ(menu_add_top("_"), 0);
    ASSERT_EQ(menu_delete("File", -1), 0);
    ASSERT_EQ(menu_delete("Edit", -1), 0);
    ASSERT_EQ(menu_add_top("ファイル・実行"), 0);
    ASSERT_EQ(menu_add_top("ノイズ除去"), 0);
    ASSERT_EQ(menu_delete("_", -1), 0);
    pump_messages();

    EXPECT_EQ(window->pos(), moved) << "the window moved";
    EXPECT_EQ(window->width(), 512);
    EXPECT_EQ(window->height() - window->findChild<QMenuBar*>()->height(), 320) << "client area not 512x320";
    EXPECT_EQ(texts_of(kit_test_menu_bar()), (std::vector<std::string>{"ファイル・実行", "ノイズ除去"}));
}

TEST_F(MenuTest, WindowIsFixedSize) {
    auto* window = static_cast<QWidget*>(main_window_handle());
    EXPECT_EQ(window->size(), QSize(512, 320)) << "without a bar the client area is the window";
    build_two_menus();
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window can be resized";
}

}  // namespace
