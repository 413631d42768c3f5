// The kit's dropped files: local paths dropped on the window wait here until the program takes them, newest first.
#include "platform/kit.h"
#include "platform/kit_state.h"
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

// Paths beyond the limit are dropped, so what waits stays what was dropped first.
void kit_take_drop(const QMimeData* mime) {
    if (!kit_drop_wanted(mime)) return;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        std::string path = QFile::encodeName(url.toLocalFile()).toStdString();
        if (path.empty() || int(kit.drops.size()) >= kit_max_dropped_paths) continue;
        kit.drops.push_back(path);
    }
}

int drop_accept(int on) {
    kit.drop_on = on != 0;
    if (kit.window && kit.window->acceptDrops() != kit.drop_on) kit.window->setAcceptDrops(kit.drop_on);
    return 0;
}

int dropped_count() { return int(kit.drops.size()); }

int dropped_path(std::string& path) {
    path.clear();
    if (kit.drops.empty()) return -1;
    path = std::move(kit.drops.back());
    kit.drops.pop_back();
    return 0;
}

int drop_clear() {
    kit.drops.clear();
    return 0;
}

void kit_test_drop(const std::vector<std::string>& paths) {
    if (!kit.window) return;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QFile::decodeName(path.c_str()));
    QMimeData mime;
    mime.setUrls(urls);
    // Qt hands a drop only to the widget that accepted the drag's entry.
    QPoint centre(kit.width / 2, kit_client_top() + kit.height / 2);
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(kit.window, &enter);
    QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(kit.window, &drop);
}
