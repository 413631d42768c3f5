// The yes/no question box and the box that tells of a problem, over QMessageBox, and the hook through which tests
// answer the question.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "platform/kit.h"
#include "platform/kit_hooks.h"
#include "platform/qt/kit_dialogs.h"
#include "platform/dialogs.h"
#include "platform/services.h"

int ask_yes_no(const std::string& caption, const std::string& text) {
    if (kit_hooks.yes_no != nullptr) return kit_hooks.yes_no(caption, text) != 0 ? 1 : 0;
    // Widgets need a QApplication; without one no box can be shown, and not converting is the safe answer.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(caption.data(), static_cast<int>(caption.size())),
                    QString::fromUtf8(text.data(), static_cast<int>(text.size())), QMessageBox::Yes | QMessageBox::No,
                    static_cast<QWidget*>(main_window_handle()));
    // Shown as given: Qt would otherwise guess markup from any '<' in the text.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    kit_watch_dialog(&box);
    return box.exec() == QMessageBox::Yes ? 1 : 0;
}

void tell_user(const std::string& caption, const std::string& text) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(caption.data(), static_cast<int>(caption.size())),
                    QString::fromUtf8(text.data(), static_cast<int>(text.size())), QMessageBox::Ok,
                    static_cast<QWidget*>(main_window_handle()));
    box.setTextFormat(Qt::PlainText);
    kit_watch_dialog(&box);
    box.exec();
}
