// Tests of the kit's dropped files: newest first, drops one at a time, no cap, names kept byte for byte,
// switching drops off, and what is not a local file.
#include "platform/qt/kit_qt_test_support.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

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
    kit_test_drop({"/tmp/a.png", "/tmp/b c.jpg"});
    kit_test_drop({"/tmp/日本.png"});
    EXPECT_EQ(dropped_count(), 3);
    EXPECT_EQ(take_all(), (std::vector<std::string>{"/tmp/日本.png", "/tmp/b c.jpg", "/tmp/a.png"}));
    EXPECT_EQ(dropped_count(), 0);
}

TEST_F(DropTest, NothingIsTakenWhileDropsAreOff) {
    kit_test_drop({"/tmp/a.png"});
    EXPECT_EQ(dropped_count(), 0) << "accepted before drop_accept(1)";
    drop_accept(1);
    drop_accept(0);
    kit_test_drop({"/tmp/a.png"});
    EXPECT_EQ(dropped_count(), 0) << "accepted after drop_accept(0)";
}

// A cap once dropped every path past the thousandth without a word.
TEST_F(DropTest, NoCapOnWaitingPaths) {
    drop_accept(1);
    std::vector<std::string> paths;
    for (int i = 0; i < 5000; i++) paths.push_back("/tmp/" + std::to_string(i));
    kit_test_drop(paths);
    EXPECT_EQ(dropped_count(), 5000);
    std::string newest;
    dropped_path(newest);
    EXPECT_EQ(newest, "/tmp/4999");
    EXPECT_EQ(dropped_count(), 4999);
    EXPECT_EQ(drop_clear(), 0);
    EXPECT_EQ(dropped_count(), 0) << "drop_clear left paths";
}

// Each drop comes out whole, drops in the order they arrived, each drop's paths as the drag listed them.
TEST_F(DropTest, BatchesComeOutOneDropAtATimeOldestFirst) {
    drop_accept(1);
    kit_test_drop({"/tmp/a.png", "/tmp/b.png"});
    kit_test_drop({"/tmp/c.png"});
    kit_test_drop({"/tmp/d.png", "/tmp/e.png", "/tmp/f.png"});
    std::string newest;
    dropped_path(newest);
    EXPECT_EQ(newest, "/tmp/f.png");
    struct Case {
        const char* fault;
        std::vector<std::string> batch;
        int left;
    };
    const std::vector<Case> cases = {
        {"first drop not first, or its order changed", {"/tmp/a.png", "/tmp/b.png"}, 3},
        {"second drop lost or merged", {"/tmp/c.png"}, 2},
        {"a path taken with dropped_path came back", {"/tmp/d.png", "/tmp/e.png"}, 0},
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

// A name that is not UTF-8 once became U+FFFD on its way in, and the file was "missing".
TEST_F(DropTest, NamesThatAreNotUtf8ComeByteForByte) {
    drop_accept(1);
    const std::vector<std::string> names = {
        "/tmp/caf\xE9.png",              // Latin-1
        "/tmp/\x93\xfa\x96\x7b.jpg",  // Shift-JIS
        "/tmp/日本 %25 #?.png",           // UTF-8 with characters URLs treat specially
        "/tmp/\xff\xfe/x.png",          // a folder name that is not UTF-8 either
    };
    kit_test_drop(names);
    std::vector<std::string> batch;
    ASSERT_EQ(dropped_batch(batch), 0);
    EXPECT_EQ(batch, names);

    // What a file manager puts on the clipboard: percent-encoded bytes in text/uri-list.
    QMimeData mime;
    mime.setData("text/uri-list", "file:///tmp/caf%E9.png\r\nfile://localhost/tmp/x%20y.png\r\n");
    auto* window = static_cast<QWidget*>(main_window_handle());
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    ASSERT_EQ(dropped_batch(batch), 0);
    EXPECT_EQ(batch, (std::vector<std::string>{"/tmp/caf\xE9.png", "/tmp/x y.png"}));
}

TEST_F(DropTest, OnlyLocalFilesAreTaken) {
    drop_accept(1);
    QMimeData mime;
    mime.setUrls({QUrl("https://example.org/a.png"), QUrl::fromLocalFile("/tmp/local.png"),
                  QUrl("smb://server/share/b.png"), QUrl("file:///tmp/second%20one.png")});
    auto* window = static_cast<QWidget*>(main_window_handle());
    QDragEnterEvent enter_with_urls(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter_with_urls);
    EXPECT_TRUE(enter_with_urls.isAccepted()) << "a drag with a local file refused";
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    EXPECT_EQ(take_all(), (std::vector<std::string>{"/tmp/second one.png", "/tmp/local.png"}));

    QMimeData text_only;
    text_only.setText("/tmp/not-a-url.png");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text_only, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    EXPECT_FALSE(enter.isAccepted()) << "plain text offered as a drop";
}

}  // namespace

namespace {

TEST(DropBeforeWindow, AcceptingBeforeKitInitHolds) {
    kit_test_set_pacing(false);
    drop_accept(1);
    ASSERT_EQ(kit_init(), 0);
    kit_test_drop({"/tmp/early.png"});
    EXPECT_EQ(dropped_count(), 1) << "drop_accept before the window opened was forgotten";
    kit_end();
}

}  // namespace
