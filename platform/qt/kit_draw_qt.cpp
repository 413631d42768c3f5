// The kit's pictures, fonts and frames: image handles, edged text lines, the recorded back buffer and present.
#include "platform/kit.h"
#include "platform/kit_config.h"
#include "platform/kit_text_line.h"
#include "platform/qt/kit_state.h"
#include "platform/kit_test.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <future>
#include <thread>

// Text lines sit 32 pixels apart; this size leaves room for the edge above and below the glyphs.
constexpr int font_pixel_size = 24;

// --- images ---

static QImage decode_picture(const QString& path) {
    QImageReader reader(path);
    reader.setAllocationLimit(1024);  // megabytes; Qt's default refuses photos above about 64 megapixels
    QImage pixels = reader.read();
    if (pixels.isNull()) return pixels;
    // An opaque picture stays in the back buffer's own format: no conversion at load, a plain copy when drawn.
    return pixels.convertToFormat(pixels.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
}

static void forget_finished_decoders() {
    auto finished = [](std::future<void>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    kit.decoders.erase(std::remove_if(kit.decoders.begin(), kit.decoders.end(), finished), kit.decoders.end());
}

static void run_decode(KitDecode& decode) {
    std::call_once(decode.once, [&decode] { decode.pixels = decode_picture(decode.path); });
}

// The pixels, once the decode of the picture they come from is done.
static const QImage& pixels_of(KitImage& image) {
    if (image.decoding) {
        run_decode(*image.decoding);
        const QImage& whole = image.decoding->pixels;
        image.pixels = image.part.isNull() || whole.isNull() ? whole : whole.copy(image.part);
        image.decoding.reset();
    }
    return image.pixels;
}

// The header is read here, so that a missing file or one that is no picture fails at once; the pixels are
// decoded on a helper thread while the program goes on to its fonts and menus, and taken when first drawn.
// A picture whose data turns out damaged then draws nothing, as a missing one would.
int load_image(const char* path, int) {
    if (!path || !*path) return -1;
    QString file = QFileInfo(QFile::decodeName(path)).absoluteFilePath();
    QImageReader header(file);
    KitImage image;
    image.size = header.size();
    if (!header.canRead() || image.size.isEmpty()) return -1;
    image.decoding = std::make_shared<KitDecode>();
    image.decoding->path = file;
    std::shared_ptr<KitDecode> decode = image.decoding;
    forget_finished_decoders();
    kit.decoders.push_back(std::async(std::launch::async, [decode] { run_decode(*decode); }));
    return kit_handle_store(kit.images, std::move(image));
}

int derive_image(int x, int y, int width, int height, int image) {
    KitImage* source = kit_handle_at(kit.images, image);
    if (!source || width < 1 || height < 1 || x < 0 || y < 0) return -1;
    if (x > source->size.width() - width || y > source->size.height() - height) return -1;
    KitImage part;
    part.size = QSize(width, height);
    if (source->decoding) {
        part.decoding = source->decoding;
        part.part = QRect(source->part.topLeft() + QPoint(x, y), part.size);
    } else {
        part.pixels = source->pixels.copy(x, y, width, height);
    }
    return kit_handle_store(kit.images, std::move(part));
}

int delete_image(int image, int) { return kit_handle_free(kit.images, image) ? 0 : -1; }

int image_size(int image, int* width, int* height) {
    const KitImage* source = kit_handle_at(kit.images, image);
    if (!source) return -1;
    if (width) *width = source->size.width();
    if (height) *height = source->size.height();
    return 0;
}

// --- fonts ---

static KitFont* font_at(int font) {
    if (font < 0 || font >= int(kit.fonts.size()) || !kit.fonts[font].used) return nullptr;
    return &kit.fonts[font];
}

static const KitFont* font_from_file(const QString& path) {
    for (const KitFont& font : kit.fonts) {
        if (font.used && font.path == path) return &font;
    }
    return nullptr;
}

// Qt reads the font file again whenever it needs glyphs it has not drawn yet, so it gets the absolute
// path: the file dialog may move the working directory. A file already loaded is not added again: each
// addition makes fontconfig scan the whole file (a large share of the start-up for a CJK font).
int load_font_data(const char* file, int edge_size) {
    if (!kit.app || !file || !*file) return -1;
    QFileInfo source(QFile::decodeName(file));
    if (!source.isFile()) return -1;
    kit_wait_for_font_config();
    KitFont font;
    font.path = source.absoluteFilePath();
    if (const KitFont* loaded = font_from_file(font.path)) {
        font.app_font_id = loaded->app_font_id;
        font.font = QFont(loaded->font.family());
    } else {
        font.app_font_id = QFontDatabase::addApplicationFont(font.path);
        if (font.app_font_id < 0) return -1;
        QStringList families = QFontDatabase::applicationFontFamilies(font.app_font_id);
        if (families.isEmpty()) {
            QFontDatabase::removeApplicationFont(font.app_font_id);
            return -1;
        }
        font.font = QFont(families.first());
    }
    font.used = true;
    font.edge = kit_edge_size(edge_size);
    font.font.setPixelSize(font_pixel_size);
    font.font.setStyleStrategy(QFont::PreferAntialias);
    kit.fonts.push_back(font);
    return int(kit.fonts.size() - 1);
}

int set_font_size(int pixels, int font) {
    KitFont* target = font_at(font);
    if (!target || pixels < 4 || pixels > 256) return -1;
    target->font.setPixelSize(pixels);
    kit.line_cache.clear();
    return 0;
}

int set_font_spacing(int pixels, int font) {
    KitFont* target = font_at(font);
    if (!target) return -1;
    target->font.setLetterSpacing(QFont::AbsoluteSpacing, pixels);
    kit.line_cache.clear();
    return 0;
}

// The edge drawn as the shared offsets say: a dilation of the glyphs that Qt's glyph cache makes cheap
// (outlining the glyph paths cost ten times as much).
static QImage render_line(const KitFont& font, uint32_t color, const QString& text) {
    QFontMetrics metrics(font.font);
    int edge = font.edge;
    int width = metrics.horizontalAdvance(text) + 2 * edge + 2;
    // Some fonts draw "_" below their stated descent; the line reaches down to the lowest ink.
    int below = std::max(metrics.descent(), metrics.boundingRect(text).bottom() + 1);
    int height = metrics.ascent() + below + 2 * edge;
    QImage line(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    line.fill(Qt::transparent);
    QPainter painter(&line);
    painter.setFont(font.font);
    QPointF origin(edge, edge + metrics.ascent());
    painter.setPen(Qt::black);
    for (KitOffset offset : kit_edge_offsets(edge)) painter.drawText(origin + QPointF(offset.dx, offset.dy), text);
    painter.setPen(QColor::fromRgb(0xFF000000u | color));
    painter.drawText(origin, text);
    return line;
}

static QImage cached_line(int font_handle, const KitFont& font, uint32_t color, const std::string& text) {
    std::string key = kit_line_key(font_handle, color, text);
    auto found = kit.line_cache.find(key);
    if (found != kit.line_cache.end()) return found->second;
    if (kit.line_cache.size() >= kit_max_cached_lines) kit.line_cache.clear();
    QImage line = render_line(font, color, QString::fromUtf8(text.data(), int(text.size())));
    kit.line_cache.emplace(key, line);
    return line;
}

// --- drawing: commands are recorded and drawn into the back buffer only when someone needs the pixels ---

int set_draw_target(int target) { return target == kit_back_buffer ? 0 : -1; }

int clear_screen() {
    if (!kit.window) return -1;
    kit.draw_list.ops.push_back({kit_draw_clear, 0, 0, QImage()});
    return 0;
}

int draw_image(int x, int y, int image, int transparent) {
    KitImage* source = kit_handle_at(kit.images, image);
    if (!kit.window || !source) return -1;
    kit.draw_list.ops.push_back({transparent ? kit_draw_blend : kit_draw_picture, x, y, pixels_of(*source)});
    return 0;
}

int kit_record_line(int x, int y, uint32_t color, int font, const std::string& text) {
    const KitFont* face = font_at(font);
    if (!kit.window || !face) return -1;
    if (text.empty()) return 0;
    kit.draw_list.ops.push_back({kit_draw_blend, x, y, cached_line(font, *face, color, text)});
    return 0;
}

int text_width(int font, const char* text) {
    const KitFont* face = font_at(font);
    if (!face || !text) return -1;
    if (!*text) return 0;
    return QFontMetrics(face->font).horizontalAdvance(QString::fromUtf8(text)) + 2 * face->edge;
}

void kit_record_box(const KitBox& box) {
    kit.draw_list.ops.push_back({kit_draw_box, box.x, box.y, QImage(), box.width, box.height, box.argb, box.fill});
}

static void paint_box(QPainter& painter, const KitDrawOp& op) {
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor colour = QColor::fromRgba(op.argb);
    if (op.fill) {
        painter.fillRect(op.x, op.y, op.width, op.height, colour);
        return;
    }
    // One pixel wide, inside the box: four strips, so that corners are not painted twice.
    painter.fillRect(op.x, op.y, op.width, 1, colour);
    if (op.height > 1) painter.fillRect(op.x, op.y + op.height - 1, op.width, 1, colour);
    if (op.height > 2) {
        painter.fillRect(op.x, op.y + 1, 1, op.height - 2, colour);
        if (op.width > 1) painter.fillRect(op.x + op.width - 1, op.y + 1, 1, op.height - 2, colour);
    }
}

void kit_apply_pending_ops() {
    KitDrawList<KitDrawOp>& list = kit.draw_list;
    if (list.applied >= list.ops.size()) return;
    QPainter painter(&kit.back);
    for (; list.applied < list.ops.size(); list.applied++) {
        const KitDrawOp& op = list.ops[list.applied];
        if (op.kind == kit_draw_clear) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(kit.back.rect(), Qt::black);
        } else if (op.kind == kit_draw_box) {
            paint_box(painter, op);
        } else {
            painter.setCompositionMode(op.kind == kit_draw_blend ? QPainter::CompositionMode_SourceOver
                                                                 : QPainter::CompositionMode_Source);
            painter.drawImage(op.x, op.y, op.image);
        }
    }
}

// An idle frame waits for events up to the given time: any event (input, a drop, an expose) ends the wait at once,
// so the idle program costs little and still answers at the usual speed. True when an event came first.
// A stop signal does not end Qt's wait for events (its poll starts again after the signal), so the wait stays
// bounded: the loop must see the signal within a tenth of a second.
static bool wait_for_events(int milliseconds) {
    if (!kit.wake_timer) return false;
    if (milliseconds == kit_until_event) milliseconds = 100;
    kit.wake_timer->start(milliseconds);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    bool woken = kit.wake_timer->isActive();
    kit.wake_timer->stop();
    return woken;
}

static void show_back_buffer() {
    kit.shown = kit.back;
    kit_show_window();
    // Painted now rather than at the next event pass, which would come only after the pacing sleep.
    kit.window->repaint(0, kit_client_top(), kit_config.width, kit_config.height);
}

int present() {
    if (!kit.window) return -1;
    kit_present_frame(kit.draw_list, kit_apply_pending_ops, show_back_buffer, wait_for_events);
    return 0;
}

void kit_paint_client(QWidget* widget) {
    QPainter painter(widget);
    painter.drawImage(0, kit_client_top(), kit.shown);
}

void kit_reset_drawing() {
    // Handles of one file share its id, which goes once.
    for (KitFont& font : kit.fonts) {
        if (font.used && font_from_file(font.path) == &font) QFontDatabase::removeApplicationFont(font.app_font_id);
    }
    kit.fonts.clear();
    kit.decoders.clear();  // waits for the helper threads
    kit.images = {};
    kit.line_cache.clear();
    kit.draw_list = {};
    kit.back = QImage();
    kit.shown = QImage();
}

uint32_t kit_test_back_buffer_pixel(int x, int y) {
    if (!kit.window || x < 0 || y < 0 || x >= kit_config.width || y >= kit_config.height) return 0;
    kit_apply_pending_ops();
    return kit.back.pixel(x, y) | 0xFF000000u;
}
