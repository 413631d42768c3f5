// The kit's one process-wide record and the helpers its Qt files share; included only by platform/kit_*.cpp.
#pragma once

#include "platform/kit_draw_list.h"
#include "platform/kit_handle_table.h"

#include <QFont>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class QApplication;
class QMenuBar;
class QMenu;
class QAction;
class QMimeData;
class QTimer;
class QUrl;

// A picture file's decode: done by a helper thread, or by the first use of the pixels if that thread has not
// started by then (on a loaded machine a new thread can wait long for a processor).
struct KitDecode {
    QString path;
    std::once_flag once;
    QImage pixels;
};

struct KitImage {
    QSize size;
    QImage pixels;  // ARGB32 premultiplied, or RGB32 for an opaque picture
    // While the picture file is being decoded: the decode, and the part of its picture this image is
    // (null: all of it). The first use takes the pixels from it.
    std::shared_ptr<KitDecode> decoding;
    QRect part;
};

struct KitFont {
    bool used = false;
    int app_font_id = -1;  // shared by the handles of one file
    QString path;          // absolute
    int edge = 0;
    QFont font;
};

// One recorded drawing command. Two commands are equal when they would paint the same pixels:
// QImage::cacheKey names the pixel data, which is never changed in place.
struct KitDrawOp {
    KitDrawKind kind = kit_draw_clear;
    int x = 0;
    int y = 0;
    QImage image;
    // a box: its size, colour with alpha (0xAARRGGBB) and whether it is filled or only outlined
    int width = 0;
    int height = 0;
    uint32_t argb = 0;
    bool fill = false;
    bool operator==(const KitDrawOp& o) const {
        return kind == o.kind && x == o.x && y == o.y && image.cacheKey() == o.image.cacheKey() && width == o.width &&
               height == o.height && argb == o.argb && fill == o.fill;
    }
};

// The top-level window: the menu bar above, the presented frame below.
class KitWindow : public QWidget {
public:
    KitWindow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

constexpr int kit_max_cached_lines = 512;

struct Kit {
    // life cycle
    QApplication* app = nullptr;
    bool own_app = false;
    KitWindow* window = nullptr;
    QMenuBar* bar = nullptr;
    bool window_shown = false;  // shown by the first present, or the second pump_messages
    bool closed = false;
    int frame = 0;
    QTimer* wake_timer = nullptr;  // bounds the wait for events of an idle frame

    // images, fonts and the frame
    KitHandleTable<KitImage> images;
    std::vector<std::future<void>> decoders;  // the helper threads, waited for at kit_end
    std::vector<KitFont> fonts;
    std::unordered_map<std::string, QImage> line_cache;  // rendered text lines by font, colour and text
    QImage back;                                         // the back buffer as far as draw_list's applied ops are drawn
    QImage shown;                                        // what the window shows
    KitDrawList<KitDrawOp> draw_list;                    // this frame's commands and the shown frame's

    // dropped files are taken only while this is on
    bool drop_on = false;
};

extern Kit kit;
extern volatile std::sig_atomic_t kit_stop_signal;

// shared between the kit files
void kit_fit_window();  // size the window to the bar plus the client area
void kit_centre_window();
void kit_show_window();                  // once: the window appears
void kit_start_reading_font_config();    // on a helper thread
void kit_wait_for_font_config();         // before the first font or menu
void kit_end_reading_font_config();      // at kit_end: the helper thread is gone
int kit_client_top();                    // height of the menu bar in the window
void kit_paint_client(QWidget* widget);  // paint the shown frame
void kit_apply_pending_ops();            // bring the back buffer up to date
void kit_reset_drawing();
void kit_reset_menus();
void kit_take_drop(const QMimeData* mime);
std::string kit_local_path_bytes(const QUrl& url);  // "" unless a local file
bool kit_drop_wanted(const QMimeData* mime);
void kit_menu_triggered(int id);
std::string kit_display_problem();  // why no window can be opened, "" when one can
