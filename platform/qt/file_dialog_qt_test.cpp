// Tests of the Qt open-file dialog: its filters match either case, none opens without a window system, and the real
// dialog returns full paths. The hook that answers it is tested with both kits (platform/kit_dialog_test.cpp).
#include "platform/qt/file_dialog_filters.h"
#include "platform/qt/kit_qt_test_support.h"
#include "platform/dialogs.h"
#include "platform/services.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QElapsedTimer>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>

namespace {

// The cases below index these filters by position, so their order matters. Two descriptions carry
// patterns in brackets of their own, which must survive as text beside the group that
// dialog_name_filters appends.
const std::vector<FileFilter> program_filters = {
    {"Images", "*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff;*.webp"},
    {"JPEG Image(*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
    {"PNG Image(*.png)", "*.png"},
    {"All(*.*)", "*.*"},
};

// The patterns Qt reads from a name filter: the last parenthesised group.
QStringList patterns_of(const std::string& name_filter) {
    // For "PNG Image(*.png) (*.[pP][nN][gG])", 33 characters long, the last "(" is at 17. The
    // length 33 - 17 - 2 = 14 leaves out both parentheses and gives "*.[pP][nN][gG]".
    QString text = QString::fromStdString(name_filter);
    int open = text.lastIndexOf('(');
    return text.mid(open + 1, text.size() - open - 2).split(' ', Qt::SkipEmptyParts);
}

TEST(DialogFilters, DescriptionsStayAndPatternsAreQtFilters) {
    std::vector<std::string> names = dialog_name_filters(program_filters);
    ASSERT_EQ(names.size(), 4u);
    for (size_t i = 0; i < names.size(); i++) {
        // rfind with start position 0 can match only at the very beginning, so this is a
        // starts-with check.
        EXPECT_EQ(names[i].rfind(program_filters[i].description + " (", 0), 0u) << "description changed: " << names[i];
    }
    EXPECT_EQ(patterns_of(names[1]).size(), 2) << "\";\" not split: " << names[1];
}

TEST(DialogFilters, MatchFilesOfEitherCase) {
    QTemporaryDir dir;
    // "jpg" has no dot and "a.jpg.txt" ends in another extension: the JPEG filter must leave both
    // out, while the last filter must show them along with "README".
    for (const char* name : {"IMG_0001.JPG", "photo.jpeg", "Mixed.JpEg", "shot.png", "SHOT2.PNG", "notes.txt", "README",
                             "jpg", "a.jpg.txt", "scan.TIFF", "old.bmp", "anim.Gif", "web.WEBP", "fax.tif"})
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    struct Case {
        const char* fault;
        size_t filter;
        QStringList shown;
    };
    std::vector<Case> cases = {
        {"an image kind missing from \"Images\", or a non-image shown",
         0,
         {"IMG_0001.JPG", "Mixed.JpEg", "SHOT2.PNG", "anim.Gif", "fax.tif", "old.bmp", "photo.jpeg", "scan.TIFF",
          "shot.png", "web.WEBP"}},
        {"upper- or mixed-case JPEG files hidden", 1, {"IMG_0001.JPG", "Mixed.JpEg", "photo.jpeg"}},
        {"upper-case PNG files hidden", 2, {"SHOT2.PNG", "shot.png"}},
        {"\"All\" hides files without a dot",
         3,
         {"IMG_0001.JPG", "Mixed.JpEg", "README", "SHOT2.PNG", "a.jpg.txt", "anim.Gif", "fax.tif", "jpg", "notes.txt",
          "old.bmp", "photo.jpeg", "scan.TIFF", "shot.png", "web.WEBP"}},
    };
    std::vector<std::string> names = dialog_name_filters(program_filters);
    for (const Case& c : cases) {
        // QDir matches name filters without regard to case unless CaseSensitive is given; without
        // it a plain "*.jpg" would find "IMG_0001.JPG" too and the bracketed letters would go
        // untested. The expected lists follow the order of QDir::Name, capitals before small
        // letters.
        QStringList found =
            QDir(dir.path()).entryList(patterns_of(names[c.filter]), QDir::Files | QDir::CaseSensitive, QDir::Name);
        EXPECT_EQ(found, c.shown) << c.fault;
    }
}

TEST(DialogHook, NoDialogWithoutAWindowSystem) {
    // A plain TEST sets up no application, so the cast to QApplication in open_file_dialog gives
    // null and it returns before building a dialog. This holds only while no file_dialog hook is
    // set.
    EXPECT_TRUE(open_file_dialog("title", program_filters, "jpg").empty()) << "a dialog without an application";
}

// Qt shows a name that is not UTF-8 with U+FFFD in it; the program must get the name on disk back.
TEST(DialogNames, PathsComeBackAsTheBytesOnDisk) {
    QTemporaryDir dir;
    std::string root = QFile::encodeName(dir.path()).toStdString();
    // Goes through fopen so that the bytes of the name reach the disk unchanged, with no QString
    // in between.
    auto make = [&](const std::string& relative) {
        std::string path = root + "/" + relative;
        FILE* file = std::fopen(path.c_str(), "w");
        if (file) std::fclose(file);
    };
    // The folder must exist before the photo is made in it, and the case for it means nothing
    // otherwise, hence ASSERT.
    ASSERT_EQ(mkdir((root + "/d\xE9j\xE0").c_str(), 0755), 0);
    make("caf\xE9.png");
    make("d\xE9j\xE0/photo.jpg");
    // This name and the next differ in one byte, and both decode to "two", U+FFFD, ".png". Two
    // entries then match, so the path is given up.
    make("two\xE8.png");
    make("two\xE9.png");
    make("日本.png");
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* fault;
        std::string shown;
        std::string bytes;
    };
    // The first path exists as it stands and returns at once. The others are walked part by part:
    // once the damaged folder name is matched, its real bytes lead the path, and "photo.jpg" is
    // then found directly under them.
    const std::vector<Case> cases = {
        {"a UTF-8 name changed", root + "/日本.png", root + "/日本.png"},
        {"a Latin-1 name lost", root + "/caf" + fffd + ".png", root + "/caf\xE9.png"},
        {"a folder name that is not UTF-8 lost", root + "/d" + fffd + "j" + fffd + "/photo.jpg",
         root + "/d\xE9j\xE0/photo.jpg"},
        {"two names that look alike: one picked at a guess", root + "/two" + fffd + ".png", ""},
        {"a missing file invented", root + "/gone" + fffd + ".png", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(dialog_path_bytes(c.shown), c.bytes) << c.fault;
}

class RealDialogTest : public KitTest {};

// Acts on the dialog once it is up: checks what it shows, then picks a file or cancels.
QString seen_title, seen_filter;
// Several names are typed as the dialog's own line shows them: each in quotes, separated by blanks.
void answer_dialog(const QStringList& picks) {
    // Queued before the dialog exists and run by the event loop of its exec(), so this must be
    // called before open_file_dialog. The picks are captured by copy because the lambda runs after
    // this function has returned.
    QTimer::singleShot(0, [picks] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen_title = dialog->windowTitle();
        seen_filter = dialog->selectedNameFilter();
        if (picks.isEmpty()) {
            dialog->reject();
            return;
        }
        if (picks.size() == 1) {
            dialog->selectFile(picks.first());
        } else {
            // The quoted names carry no folder, so the dialog is moved to that of the first pick;
            // several picks must therefore share one folder.
            dialog->setDirectory(QFileInfo(picks.first()).absolutePath());
            QStringList quoted;
            for (const QString& pick : picks) quoted << '"' + QFileInfo(pick).fileName() + '"';
            dialog->selectFile(quoted.join(' '));
        }
        // accept() is protected in QFileDialog, so it is called by name; being virtual, it still
        // lands in PickFilesDialog::accept, which looks the files up by their bytes.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

TEST_F(RealDialogTest, ReturnsTheFullPathsOfTheChosenFilesInOrder) {
    QTemporaryDir dir;
    // "b.png" stands before "a.png" so that a result sorted by name would fail the case with
    // several files.
    QStringList files = {dir.filePath("IMG_0001.JPG"), dir.filePath("b.png"), dir.filePath("a.png")};
    for (const QString& file : files) QFile(file).open(QIODevice::WriteOnly);
    const std::string latin1 = QFile::encodeName(dir.path()).toStdString() + "/caf\xE9.png";
    std::fclose(std::fopen(latin1.c_str(), "w"));
    struct Case {
        const char* fault;
        QStringList picks;
        std::vector<std::string> chosen;
    };
    // The last case picks the name as Qt decodes it, with U+FFFD, and expects the original byte E9
    // back.
    const std::vector<Case> cases = {
        {"one file: not its full path", {files[0]}, {QFile::encodeName(files[0]).toStdString()}},
        {"several files: lost or reordered",
         {files[1], files[2]},
         {QFile::encodeName(files[1]).toStdString(), QFile::encodeName(files[2]).toStdString()}},
        {"a name that is not UTF-8 refused or changed", {QFile::decodeName(latin1.c_str())}, {latin1}},
    };
    for (const Case& c : cases) {
        // Each timer fires once and answers one dialog, so it is set again for every case.
        answer_dialog(c.picks);
        EXPECT_EQ(open_file_dialog("Select a image", program_filters, "jpg"), c.chosen) << c.fault;
    }
    // These hold what the last dialog showed, since each answer overwrites them.
    EXPECT_EQ(seen_title.toStdString(), "Select a image");
    EXPECT_TRUE(seen_filter.startsWith("Images")) << "first filter not selected: " << seen_filter.toStdString();
}

TEST_F(RealDialogTest, CancelReturnsNothing) {
    // An empty list makes answer_dialog reject the dialog.
    answer_dialog(QStringList());
    EXPECT_TRUE(open_file_dialog("Select a image", program_filters, "jpg").empty());
}

// SIGTERM while the dialog is open once waited for a person to close it.
TEST_F(RealDialogTest, AStopSignalClosesTheDialog) {
    // The delay lets the dialog open first, so the signal is raised from inside its event loop.
    QTimer::singleShot(50, [] { std::raise(SIGTERM); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(open_file_dialog("Select a image", program_filters, "jpg").empty());
    // The signal comes after 50 ms and the dialog should give way within about 100 ms more; the
    // rest is slack for a slow machine.
    EXPECT_LT(clock.elapsed(), 2000) << "the dialog stayed open after the signal";
    // Closing the dialog must not use up the stop request: the program's own loop still has to see
    // it.
    EXPECT_NE(pump_messages(), 0) << "the signal did not reach the frame loop";
}

}  // namespace
