// Tests of the open-file dialog: its filters match either case, the hook answers it, and the real dialog returns full
// paths.
#include "platform/file_dialog_filters.h"
#include "platform/kit_qt_test_support.h"
#include "platform/services.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Checks the filter strings by themselves, then the hook, then a real QFileDialog answered from a
// timer, all with this one set of filters. The hook function and the timer callback store what
// they were given in namespace-level variables, which the tests read once open_file_dialog has
// returned. The hook is a process-wide setting, so the test that sets it also clears it.
const std::vector<FileFilter> program_filters = {
    {"JPEG Image(*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
    {"PNG Image(*.png)", "*.png"},
    {"All(*.*)", "*.*"},
};

// The patterns Qt reads from a name filter: the last parenthesised group.
QStringList patterns_of(const std::string& name_filter) {
    // For "All(*.*) (*)" the last '(' is at 9 of 12 characters, so mid(10, 1) gives "*"; the 2
    // taken off stands for the two brackets.
    QString text = QString::fromStdString(name_filter);
    int open = text.lastIndexOf('(');
    return text.mid(open + 1, text.size() - open - 2).split(' ', Qt::SkipEmptyParts);
}

TEST(DialogFilters, DescriptionsStayAndPatternsAreQtFilters) {
    std::vector<std::string> names = dialog_name_filters(program_filters);
    ASSERT_EQ(names.size(), 3u);
    for (size_t i = 0; i < names.size(); i++) {
        // rfind with start 0 can match only at the very beginning, so 0 means the name starts with
        // the untouched description.
        EXPECT_EQ(names[i].rfind(program_filters[i].description + " (", 0), 0u) << "description changed: " << names[i];
    }
    EXPECT_EQ(patterns_of(names[0]).size(), 2) << "\";\" not split: " << names[0];
}

TEST(DialogFilters, MatchFilesOfEitherCase) {
    QTemporaryDir dir;
    // "jpg" and "a.jpg.txt" contain the letters without ending in ".jpg", so a pattern that
    // matches too loosely shows up; README has no dot for the "All" case.
    for (const char* name : {"IMG_0001.JPG", "photo.jpeg", "Mixed.JpEg", "shot.png", "SHOT2.PNG", "notes.txt", "README",
                             "jpg", "a.jpg.txt"})
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    struct Case {
        const char* fault;
        size_t filter;
        QStringList shown;
    };
    std::vector<Case> cases = {
        {"upper- or mixed-case JPEG files hidden", 0, {"IMG_0001.JPG", "Mixed.JpEg", "photo.jpeg"}},
        {"upper-case PNG files hidden", 1, {"SHOT2.PNG", "shot.png"}},
        {"\"All\" hides files without a dot",
         2,
         {"IMG_0001.JPG", "Mixed.JpEg", "README", "SHOT2.PNG", "a.jpg.txt", "jpg", "notes.txt", "photo.jpeg",
          "shot.png"}},
    };
    std::vector<std::string> names = dialog_name_filters(program_filters);
    for (const Case& c : cases) {
        // CaseSensitive leaves the matching of upper-case names to the brackets alone. Sorting by
        // name puts capitals before small letters, the order the expected lists are written in.
        QStringList found =
            QDir(dir.path()).entryList(patterns_of(names[c.filter]), QDir::Files | QDir::CaseSensitive, QDir::Name);
        EXPECT_EQ(found, c.shown) << c.fault;
    }
}

std::string hooked_title;
std::vector<FileFilter> hooked_filters;
std::string answer_with_a_path(const std::string& title, const std::vector<FileFilter>& filters) {
    hooked_title = title;
    hooked_filters = filters;
    return "/tmp/chosen.jpg";
}

TEST(DialogHook, AnswersInsteadOfTheDialog) {
    set_file_dialog_hook(answer_with_a_path);
    EXPECT_EQ(open_file_dialog("拡大する画像を選択してください", program_filters, "jpg"), "/tmp/chosen.jpg");
    // Cleared before the checks, because a failing ASSERT leaves the test at once and the hook
    // would then answer the later tests as well.
    set_file_dialog_hook(nullptr);
    EXPECT_EQ(hooked_title, "拡大する画像を選択してください");
    ASSERT_EQ(hooked_filters.size(), 3u);
    EXPECT_EQ(hooked_filters[0].pattern, "*.jpg;*.jpeg");
}

TEST(DialogHook, NoDialogWithoutAWindowSystem) {
    // This holds while the process has no QApplication and no hook is set; with an application
    // running, the dialog would open and wait for an answer.
    EXPECT_EQ(open_file_dialog("title", program_filters, "jpg"), "") << "a dialog without an application";
}

class RealDialogTest : public KitTest {};

// Acts on the dialog once it is up: checks what it shows, then picks a file or cancels.
QString seen_title, seen_filter;
void answer_dialog(const QString& pick) {
    // Must be called before open_file_dialog, which blocks in exec: the zero timer fires inside
    // the dialog's own event loop. pick is captured by value because answer_dialog has returned by
    // then.
    QTimer::singleShot(0, [pick] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen_title = dialog->windowTitle();
        seen_filter = dialog->selectedNameFilter();
        // An empty pick stands for the user cancelling.
        if (pick.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(pick);
            // accept is protected in QFileDialog, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
}

TEST_F(RealDialogTest, ReturnsTheFullPathOfTheChosenFile) {
    QTemporaryDir dir;
    QString file = dir.filePath("IMG_0001.JPG");
    QFile(file).open(QIODevice::WriteOnly);
    answer_dialog(file);
    std::string chosen = open_file_dialog("Select a image", program_filters, "jpg");
    // The expected path goes through the same encodeName as the result, so both sides are compared
    // as file system bytes.
    EXPECT_EQ(chosen, QFile::encodeName(file).toStdString());
    EXPECT_EQ(seen_title.toStdString(), "Select a image");
    EXPECT_TRUE(seen_filter.startsWith("JPEG Image")) << "first filter not selected: " << seen_filter.toStdString();
}

TEST_F(RealDialogTest, CancelReturnsNothing) {
    answer_dialog(QString());
    EXPECT_EQ(open_file_dialog("Select a image", program_filters, "jpg"), "");
}

}  // namespace
