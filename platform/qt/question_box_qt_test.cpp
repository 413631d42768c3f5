// The yes/no box: the hook, the answer without an application, and every way a real box can be closed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include "platform/qt/kit_state.h"
#include "platform/dialogs.h"
#include "platform/services.h"

namespace {

// Takes ask_yes_no through its three routes: no application, the hook, and a real QMessageBox. The
// order counts, since the first test needs a process without a QApplication and the last one makes
// its own. The hook is asked before the application is looked for, so its test needs none; these
// variables carry the answer in and the received texts out.
std::string hook_caption, hook_text;
int hook_answer = 0;

int answer_by_hook(const std::string& caption, const std::string& text) {
    hook_caption = caption;
    hook_text = text;
    return hook_answer;
}

// Runs first, before any test makes a QApplication.
TEST(AskYesNo, WithoutApplicationOrHookAnswersNo) {
    // With an application present the call below would open a real box and wait for an answer.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(ask_yes_no("Warning", "Convert?"), 0) << "no box can be shown, and converting anyway is unsafe";
}

TEST(AskYesNo, HookAnswersInstead) {
    const std::vector<std::pair<int, int>> cases = {{1, 1}, {0, 0}, {5, 1}};  // any nonzero hook answer is Yes
    set_yes_no_hook(answer_by_hook);
    for (const auto& [given, expected] : cases) {
        hook_answer = given;
        EXPECT_EQ(ask_yes_no("警告", "大きな画像\n(ﾟωﾟ)"), expected) << "hook answer " << given;
        EXPECT_EQ(hook_caption, "警告");
        EXPECT_EQ(hook_text, "大きな画像\n(ﾟωﾟ)");
    }
    // A hook left in place would answer the next test too, and no box would open.
    set_yes_no_hook(nullptr);
}

QMessageBox* open_box() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

TEST(AskYesNo, RealBoxAnswers) {
    int argc = 1;
    char name[] = "question_box_qt_test";
    // QApplication keeps references to argc and argv, so they are declared before it and outlive
    // it.
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    struct Case {
        const char* fault;
        void (*act)(QMessageBox*);
        int expected;
    };
    const std::vector<Case> cases = {
        {"Yes must read as 1", [](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, 1},
        {"No must read as 0", [](QMessageBox* b) { b->button(QMessageBox::No)->click(); }, 0},
        {"closing the box counts as No", [](QMessageBox* b) { b->close(); }, 0},
        {"Escape counts as No",
         [](QMessageBox* b) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(b, &key);
         },
         0},
        // A stop signal while the box waits once left the program waiting for a person.
        {"a stop signal does not give way", [](QMessageBox*) { kit_stop_signal = 1; }, 0},
    };
    for (const Case& c : cases) {
        std::string caption, text;
        // Differs from the expected PlainText, so a box that was never inspected fails the check.
        Qt::TextFormat format = Qt::AutoText;
        // Queued before the call that blocks, this runs inside the box's own loop. The box lives
        // on ask_yes_no's stack, so its texts are copied before the act closes it.
        QTimer::singleShot(0, [&] {
            QMessageBox* box = open_box();
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle().toStdString();
            text = box->text().toStdString();
            format = box->textFormat();
            c.act(box);
        });
        EXPECT_EQ(ask_yes_no("警告", "<b>a.jpg</b>"), c.expected) << c.fault;
        EXPECT_EQ(caption, "警告") << c.fault;
        EXPECT_EQ(text, "<b>a.jpg</b>") << c.fault;
        EXPECT_EQ(format, Qt::PlainText) << "the text is shown as given, never as markup";
        // The flag outlasts the case; left set, it would close later boxes as well.
        kit_stop_signal = 0;
    }
}

}  // namespace
