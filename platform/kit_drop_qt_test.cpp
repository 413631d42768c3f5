// Tests of the kit's dropped files: newest first, the limit, switching drops off, and what is not a local file.
#include "platform/kit_qt_test_support.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

using DropTest = KitTest;

// Drains the list through dropped_path until it fails, so the result is in the order a program
// would receive it. The failing call must clear path, which would otherwise still hold the last
// path taken, or "stale" when nothing waited.
std::vector<std::string> take_all() {
    std::vector<std::string> taken;
    std::string path = "stale";
    while (dropped_path(path) == 0) taken.push_back(path);
    EXPECT_EQ(path, "") << "an empty list leaves the old path in the buffer";
    return taken;
}

TEST_F(DropTest, NewestFirst) {
    drop_accept(1);
    // Waiting paths form one flat stack across drops and leave from its back, so the order inside
    // this first drop comes out reversed too.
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

TEST_F(DropTest, AtMostAThousandWaitAndTheFirstAreKept) {
    drop_accept(1);
    std::vector<std::string> paths;
    // Once 1000 paths wait the rest are skipped: "/tmp/0" to "/tmp/999" stay, "/tmp/1000" to
    // "/tmp/1004" are lost, and "/tmp/999" is the first one out.
    for (int i = 0; i < 1005; i++) paths.push_back("/tmp/" + std::to_string(i));
    kit_test_drop(paths);
    EXPECT_EQ(dropped_count(), 1000);
    std::string newest;
    dropped_path(newest);
    EXPECT_EQ(newest, "/tmp/999");
    EXPECT_EQ(drop_clear(), 0);
    EXPECT_EQ(dropped_count(), 0) << "drop_clear left paths";
}

TEST_F(DropTest, OnlyLocalFilesAreTaken) {
    drop_accept(1);
    QMimeData mime;
    // One local file is enough for the drag to be accepted, but each URL is judged again when the
    // drop is taken: https and smb are skipped, and %20 becomes a space.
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
    // Without a window drop_accept just stores the switch, so the drop below is counted only if
    // kit_init applies it to the window it opens.
    drop_accept(1);
    ASSERT_EQ(kit_init(), 0);
    kit_test_drop({"/tmp/early.png"});
    EXPECT_EQ(dropped_count(), 1) << "drop_accept before the window opened was forgotten";
    kit_end();
}

}  // namespace
