// Start-up work done on a helper thread while the window is made and the first frame drawn: reading
// fontconfig's configuration (the largest single part of a Qt program's start) and decoding the window icon.
#include "platform/qt/kit_state.h"

#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <dlfcn.h>

#include <future>

// The built-in icon (resources/icon.png) is drawn at this size; knowing it spares reading the file for it.
static const QSize icon_size(256, 256);
static const char* const icon_file = ":/kit/icon.png";

static std::future<QImage> warm_up;
static QImage icon_pixels;

// fontconfig makes its configuration under an atomic swap, so a font looked up on the main thread meanwhile
// costs at worst the same work twice, never a fault. The library is Qt's own, found at run time as libxcb is.
static void read_font_config() {
    void* fontconfig = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!fontconfig) return;
    if (auto init = reinterpret_cast<int (*)()>(dlsym(fontconfig, "FcInit"))) init();
    dlclose(fontconfig);
}

void kit_start_warm_up() {
    if (warm_up.valid()) return;
    // The icon first: its decode also readies Qt's image readers, which the program's pictures need sooner.
    warm_up = std::async(std::launch::async, [] {
        QImage icon(QString::fromLatin1(icon_file));
        read_font_config();
        return icon;
    });
}

void kit_finish_warm_up() {
    if (warm_up.valid()) icon_pixels = warm_up.get();
}

namespace {

// Hands out the icon decoded by the helper, waiting for it only when a pixmap is asked for: when the
// window first appears, not when it is made.
class KitIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        QImage image = pixels();
        if (!image.isNull() && image.size() != size)
            image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return QPixmap::fromImage(image);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return icon_size.scaled(size, Qt::KeepAspectRatio).boundedTo(icon_size);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {icon_size}; }
    QIconEngine* clone() const override { return new KitIconEngine; }
    QString key() const override { return QStringLiteral("kit_icon"); }

private:
    static QImage pixels() {
        kit_finish_warm_up();
        if (icon_pixels.isNull()) icon_pixels = QImage(QString::fromLatin1(icon_file));
        return icon_pixels;
    }
};

}  // namespace

QIcon kit_icon() { return QIcon(new KitIconEngine); }
