// The yardsticks for the window benchmarks: a bare Qt window of the program's size that does nothing, and
// (with the argument "menus") the same window with a seven-menu bar and a line of text, the least Qt needs
// to show what the program shows.
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("bare_window");
    if (argc > 1 && std::strcmp(argv[1], "menus") == 0) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QMenuBar(&window);
        for (const char* name : {"File", "Anti_noise", "Scale", "CPU", "Output", "Warning", "Language"})
            bar->addMenu(name)->addAction("item");
        layout->setMenuBar(bar);
        auto* text = new QLabel("Anti Noise - None", &window);
        text->setStyleSheet("background: #1d4f7c; color: white;");
        layout->addWidget(text);
    }
    window.setFixedSize(512, 320);
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    window.move(screen.center() - window.rect().center());
    window.show();
    return app.exec();
}
