// Tests of what the Qt kit's dropped files have of their own: names kept byte for byte through URLs, and only
// local files taken. The rules both kits share are tested in platform/kit_drop_test.cpp.
#include "platform/qt/kit_qt_test_support.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

using DropTest = KitTest;

// A name that is not UTF-8 once became U+FFFD on its way in, and the file was "missing".
TEST_F(DropTest, NamesThatAreNotUtf8ComeByteForByte) {
    drop_accept(1);
    const std::vector<std::string> names = {
        "/tmp/caf\xE9.png",           // Latin-1
        "/tmp/\x93\xfa\x96\x7b.jpg",  // Shift-JIS
        "/tmp/日本 %25 #?.png",       // UTF-8 with characters URLs treat specially
        "/tmp/\xff\xfe/x.png",        // a folder name that is not UTF-8 either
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
    std::vector<std::string> batch;
    ASSERT_EQ(dropped_batch(batch), 0);
    EXPECT_EQ(batch, (std::vector<std::string>{"/tmp/local.png", "/tmp/second one.png"}));
    EXPECT_EQ(dropped_count(), 0);

    QMimeData text_only;
    text_only.setText("/tmp/not-a-url.png");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text_only, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    EXPECT_FALSE(enter.isAccepted()) << "plain text offered as a drop";
}

}  // namespace
