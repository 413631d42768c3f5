// Build-time painter of the program's art: the two-panel background "spldat" and the application icon.
// Usage: mirelo_art <spldat.png> <icon.svg> <icon.png> <icon size> <font file>
// The build paints spldat and renders the installed icon from icon.svg; platform/qt/resources/icon.png, built into
// the program, is this icon at 256 px, kept in the tree because the kit's resource file needs it before anything
// is built.
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

namespace {

struct PanelWords {
    const char* label;
    const char* invite;
    const char* hint;
};

const PanelWords japanese_words = {"画像拡大ツール", "ここに画像をドロップすると拡大します",
                                   "メニュー「ファイル・実行」からも選べます"};
const PanelWords english_words = {"IMAGE  UPSCALER", "Drop images here to enlarge them",
                                  "or pick one from the File menu"};

QFont art_font(const QString& family, int pixel_size, bool bold) {
    QFont font(family);
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void paint_header(QPainter& p, int top) {
    QLinearGradient sky(0, top, 512, top + 160);
    sky.setColorAt(0.0, QColor(0x1d, 0x4f, 0x7c));
    sky.setColorAt(1.0, QColor(0x2f, 0x3f, 0x8a));
    p.fillRect(0, top, 512, 160, sky);
    // Soft light shapes give the header depth without drawing the eye away from the text.
    QRadialGradient glow(QPointF(430, top + 20), 220);
    glow.setColorAt(0.0, QColor(120, 220, 255, 70));
    glow.setColorAt(1.0, QColor(120, 220, 255, 0));
    p.fillRect(0, top, 512, 160, glow);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 14));
    p.drawEllipse(QPointF(-40, top + 170), 150, 150);
    p.drawEllipse(QPointF(330, top + 230), 120, 120);
}

// A dashed drop target with a downward arrow at the right of the header.
void paint_drop_target(QPainter& p, int top) {
    QRectF box(408, top + 30, 80, 96);
    QPen dash(QColor(255, 255, 255, 150), 2, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
    dash.setDashPattern({4, 3});
    p.setPen(dash);
    p.setBrush(QColor(255, 255, 255, 22));
    p.drawRoundedRect(box, 12, 12);
    QPainterPath arrow;
    arrow.moveTo(448, top + 48);
    arrow.lineTo(448, top + 92);
    arrow.moveTo(432, top + 78);
    arrow.lineTo(448, top + 94);
    arrow.lineTo(464, top + 78);
    p.setPen(QPen(QColor(255, 255, 255, 230), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
    p.setPen(QPen(QColor(255, 255, 255, 230), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(430, top + 108), QPointF(466, top + 108));
}

void paint_header_text(QPainter& p, int top, const QString& family, const PanelWords& words) {
    p.setPen(QColor(150, 225, 255));
    p.setFont(art_font(family, 13, true));
    p.drawText(QPointF(26, top + 34), QString::fromUtf8(words.label));
    p.setPen(QColor(255, 255, 255));
    p.setFont(art_font(family, 34, true));
    p.drawText(QPointF(24, top + 76), QStringLiteral("mirelo_win_tandrup"));
    p.setPen(QColor(235, 244, 255));
    p.setFont(art_font(family, 17, false));
    p.drawText(QPointF(26, top + 110), QString::fromUtf8(words.invite));
    p.setPen(QColor(180, 200, 230));
    p.setFont(art_font(family, 13, false));
    p.drawText(QPointF(26, top + 134), QString::fromUtf8(words.hint));
}

// The lower half carries the white status lines: dark, quiet, with faint bands under the five rows.
void paint_status_area(QPainter& p, int top) {
    QLinearGradient night(0, top + 160, 0, top + 320);
    night.setColorAt(0.0, QColor(0x1a, 0x22, 0x33));
    night.setColorAt(1.0, QColor(0x0e, 0x12, 0x1b));
    p.fillRect(0, top + 160, 512, 160, night);
    for (int row = 0; row < 5; row += 2) p.fillRect(0, top + 160 + row * 32, 512, 32, QColor(255, 255, 255, 7));
    QLinearGradient accent(0, 0, 512, 0);
    accent.setColorAt(0.0, QColor(90, 210, 255, 230));
    accent.setColorAt(1.0, QColor(150, 120, 255, 60));
    p.fillRect(0, top + 158, 512, 2, accent);
}

void paint_panel(QPainter& p, int top, const QString& family, const PanelWords& words) {
    paint_header(p, top);
    paint_drop_target(p, top);
    paint_header_text(p, top, family, words);
    paint_status_area(p, top);
}

QImage paint_background(const QString& family) {
    QImage image(512, 640, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint_panel(p, 0, family, japanese_words);
    paint_panel(p, 320, family, english_words);
    return image;
}

// Every size comes from the one drawing, which is also installed as the scalable icon. A null image: unreadable.
QImage paint_icon(const QString& svg_file, int size) {
    QSvgRenderer svg(svg_file);
    if (!svg.isValid() || size <= 0) return QImage();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(0, 0, size, size));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <spldat.png> <icon.svg> <icon.png> <icon size> <font file>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int font_id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[5]));
    if (font_id < 0) {
        std::fprintf(stderr, "mirelo_art: cannot load the font %s\n", argv[5]);
        return 1;
    }
    QString family = QFontDatabase::applicationFontFamilies(font_id).value(0);
    if (!paint_background(family).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "mirelo_art: cannot write %s\n", argv[1]);
        return 1;
    }
    QImage icon = paint_icon(QString::fromLocal8Bit(argv[2]), std::atoi(argv[4]));
    if (icon.isNull()) {
        std::fprintf(stderr, "mirelo_art: cannot draw the icon from %s at size %s\n", argv[2], argv[4]);
        return 1;
    }
    if (!icon.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "mirelo_art: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
