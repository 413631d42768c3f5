// The kit's window and life cycle: configuration, kit_init/kit_end, the event pump, keys and the close box.
#include "platform/kit.h"
#include "platform/kit_config.h"
#include "platform/kit_hooks.h"
#include "platform/kit_input.h"
#include "platform/kit_pacing.h"
#include "platform/qt/kit_dialogs.h"
#include "platform/qt/kit_state.h"
#include "platform/kit_test.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

Kit kit;
volatile std::sig_atomic_t kit_stop_signal = 0;

static struct sigaction old_sigterm;
static struct sigaction old_sigint;
static struct sigaction old_sighup;

// --- configuration: what only this kit does with it ---

int set_window_icon(int resource_id) {
    kit_config.icon = resource_id == kit_program_icon;
    return kit_config.icon ? 0 : -1;
}

int set_window_title(const char* text) {
    kit_config.title = text ? text : "";
    if (kit.window) kit.window->setWindowTitle(QString::fromUtf8(kit_config.title.c_str()));
    return 0;
}

// --- the window ---

KitWindow::KitWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void KitWindow::paintEvent(QPaintEvent*) { kit_paint_client(this); }

// The program decides when to close: the close box only asks, and the window stays until kit_end.
void KitWindow::closeEvent(QCloseEvent* event) {
    kit.closed = true;
    event->ignore();
}

void KitWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) kit_note_escape(true);
    QWidget::keyPressEvent(event);
}

// Held keys repeat as release/press pairs; only a real release lets go.
void KitWindow::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) kit_note_escape(false);
    QWidget::keyReleaseEvent(event);
}

// The menu bar is a child of its own, so only presses on the client area come here.
void KitWindow::mousePressEvent(QMouseEvent* event) {
    kit_note_click();
    QWidget::mousePressEvent(event);
}

void KitWindow::focusOutEvent(QFocusEvent* event) {
    kit_note_focus_lost();
    QWidget::focusOutEvent(event);
}

void KitWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (kit_drop_wanted(event->mimeData())) event->acceptProposedAction();
}

void KitWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (kit_drop_wanted(event->mimeData())) event->acceptProposedAction();
}

void KitWindow::dropEvent(QDropEvent* event) {
    if (!kit_drop_wanted(event->mimeData())) return;
    kit_take_drop(event->mimeData());
    event->acceptProposedAction();
}

int kit_client_top() { return kit.bar && kit.bar->isVisibleTo(kit.window) ? kit.bar->height() : 0; }

// The bar may wrap onto more lines when its texts change; the client area stays put below it.
void kit_fit_window() {
    if (!kit.window) return;
    int bar_height = 0;
    if (!kit.bar->actions().isEmpty()) {
        bar_height = kit.bar->heightForWidth(kit_config.width);
        if (bar_height <= 0) bar_height = kit.bar->sizeHint().height();
    }
    kit.bar->setGeometry(0, 0, kit_config.width, bar_height);
    kit.bar->setVisible(bar_height > 0);
    kit.window->setFixedSize(kit_config.width, kit_config.height + bar_height);
    kit.window->update();
}

void kit_centre_window() {
    if (!kit.window) return;
    QScreen* screen = kit.window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    QSize frame = kit.window->frameGeometry().size();
    if (!kit.window->isVisible()) frame = kit.window->size();
    kit.window->move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

// --- life cycle ---

static void note_stop_signal(int) { kit_stop_signal = 1; }

static void catch_stop_signals() {
    kit_stop_signal = 0;
    struct sigaction action = {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &old_sigterm);
    sigaction(SIGINT, &action, &old_sigint);
    // A closed terminal or session: end as tidily as on SIGTERM, settings saved.
    sigaction(SIGHUP, &action, &old_sighup);
}

static void release_stop_signals() {
    sigaction(SIGTERM, &old_sigterm, nullptr);
    sigaction(SIGINT, &old_sigint, nullptr);
    sigaction(SIGHUP, &old_sighup, nullptr);
}

// Qt keeps argc and argv for the application's lifetime.
static int qt_argc = 1;
static char qt_arg0[] = "mirelo_win_tandrup";
static char* qt_argv[] = {qt_arg0, nullptr};

static void init_kit_resources() { Q_INIT_RESOURCE(kit_resources); }

static void make_window() {
    kit.window = new KitWindow();
    kit.window->setWindowTitle(QString::fromUtf8(kit_config.title.c_str()));
    kit.bar = new QMenuBar(kit.window);
    kit.bar->setNativeMenuBar(false);  // a global menu would change the client area's place
    kit.window->setAcceptDrops(kit.drop_on);
    kit.wake_timer = new QTimer(kit.window);
    kit.wake_timer->setSingleShot(true);
    kit.wake_timer->setTimerType(Qt::PreciseTimer);
    kit.back = QImage(kit_config.width, kit_config.height, QImage::Format_RGB32);
    kit.back.fill(Qt::black);
    kit.shown = kit.back;
    kit_fit_window();
}

int kit_init() {
    if (kit.window) return 0;
    if (!QApplication::instance()) {
        std::string problem = kit_display_problem();
        if (!problem.empty()) {
            const char* name = kit_config.title.empty() ? qt_arg0 : kit_config.title.c_str();
            std::fprintf(stderr, "%s: no window can be opened: %s\n", name, problem.c_str());
            return 1;
        }
        kit_start_reading_font_config();
        kit.app = new QApplication(qt_argc, qt_argv);
        kit.own_app = true;
    } else {
        kit.app = qobject_cast<QApplication*>(QApplication::instance());
        if (!kit.app) {
            std::fprintf(stderr, "%s: no window can be opened: no widget application\n", qt_arg0);
            return 1;
        }
    }
    init_kit_resources();
    // Set once, for the application: the window takes it from there. A QIcon of the file name would
    // decode the picture again for every QIcon made of it.
    if (kit_config.icon)
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(QImage(QStringLiteral(":/kit/icon.png")))));
    make_window();
    kit_centre_window();
    kit.window_shown = false;
    kit.closed = false;
    kit_input_reset();
    kit.frame = 0;
    kit_pacing = KitPacing{};
    catch_stop_signals();
    return 0;
}

int kit_end() {
    if (!kit.window) return -1;
    kit_end_reading_font_config();
    release_stop_signals();
    kit_reset_menus();
    delete kit.window;
    kit.window = nullptr;
    kit.bar = nullptr;
    kit.wake_timer = nullptr;
    kit_hooks_reset();
    kit_reset_drawing();
    drop_clear();
    kit.drop_on = false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (kit.own_app) delete kit.app;
    kit.app = nullptr;
    kit.own_app = false;
    return 0;
}

// The window appears with its first frame and its menus in place, rather than empty and then growing its bar
// under the user's eyes; a program that pumps events without drawing gets it on the second pass.
void kit_show_window() {
    if (!kit.window || kit.window_shown) return;
    kit.window_shown = true;
    kit.window->show();
    kit.window->activateWindow();
}

int pump_messages() {
    if (!kit.window) return -1;
    if (kit.frame > 0) kit_show_window();
    if (kit_hooks.frame) kit_hooks.frame(kit.frame);
    kit.frame++;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Menus deleted with deleteLater go here: outside exec() nothing else would free them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return kit.closed || kit_stop_signal ? 1 : 0;
}

void* main_window_handle() { return kit.window; }

void kit_watch_dialog(QDialog* dialog) {
    auto* watch = new QTimer(dialog);
    QObject::connect(watch, &QTimer::timeout, dialog, [dialog] {
        if (kit_stop_signal || kit.closed) {
            dialog->reject();
            return;
        }
        kit_draw_behind_dialog();
    });
    watch->start(100);
}

// --- test hooks for the window ---

void kit_test_click(int x, int y) {
    if (!kit.window) return;
    QPointF at(x, y + kit_client_top());
    QPointF global = kit.window->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(kit.window, &press);
    QCoreApplication::sendEvent(kit.window, &release);
}

void kit_test_close_window() {
    if (kit.window) kit.window->close();
}

int kit_test_window_x() { return kit.window ? kit.window->pos().x() : 0; }
int kit_test_window_y() { return kit.window ? kit.window->pos().y() : 0; }

uint32_t kit_test_window_pixel(int x, int y) {
    if (!kit.window || x < 0 || y < 0 || x >= kit_config.width || y >= kit_config.height) return 0;
    QImage shot = kit.window->grab(QRect(0, kit_client_top(), kit_config.width, kit_config.height)).toImage();
    shot.setDevicePixelRatio(1);
    qreal ratio = kit.window->devicePixelRatioF();
    return shot.pixel(int(x * ratio), int(y * ratio));
}
