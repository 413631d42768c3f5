// The kit's dropped files over Qt: the local paths of a drop on the window join the shared queue of drops.
#include "platform/kit.h"
#include "platform/kit_config.h"
#include "platform/kit_drop_queue.h"
#include "platform/qt/kit_state.h"
#include "platform/kit_test.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

bool kit_drop_wanted(const QMimeData* mime) {
    if (!kit.drop_on || !mime || !mime->hasUrls()) return false;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) return true;
    }
    return false;
}

// The path's bytes as the URL carries them. Decoding to a QString would turn a name that is not
// UTF-8 (a Latin-1 "caf\xE9.png") into U+FFFD, naming a file that does not exist.
std::string kit_local_path_bytes(const QUrl& url) {
    if (!url.isLocalFile()) return "";
    QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    return QByteArray::fromPercentEncoding(encoded).toStdString();
}

void kit_take_drop(const QMimeData* mime) {
    if (!kit_drop_wanted(mime)) return;
    std::vector<std::string> paths;
    for (const QUrl& url : mime->urls()) {
        std::string path = kit_local_path_bytes(url);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    kit_queue_drop(std::move(paths));
}

int drop_accept(int on) {
    kit.drop_on = on != 0;
    if (kit.window && kit.window->acceptDrops() != kit.drop_on) kit.window->setAcceptDrops(kit.drop_on);
    return 0;
}

void kit_test_drop(const std::vector<std::string>& paths) {
    if (!kit.window) return;
    QList<QUrl> urls;
    // Percent-encoded bytes, as a file manager sends them: any byte string survives.
    for (const std::string& path : paths) {
        QByteArray bytes(path.data(), int(path.size()));
        urls << QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
    }
    QMimeData mime;
    mime.setUrls(urls);
    // Qt hands a drop only to the widget that accepted the drag's entry.
    QPoint centre(kit_config.width / 2, kit_client_top() + kit_config.height / 2);
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(kit.window, &enter);
    QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(kit.window, &drop);
}
