// The open-file dialog over QFileDialog (several files, names kept byte for byte), and the hook through which
// tests answer it.
#include "platform/qt/file_dialog_filters.h"
#include "platform/kit.h"
#include "platform/kit_hooks.h"
#include "platform/qt/kit_dialogs.h"
#include "platform/dialogs.h"
#include "platform/services.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <cctype>

#include <dirent.h>
#include <sys/stat.h>

// "*.jpg" becomes "*.[jJ][pP][gG]": Qt's own dialog and the desktop's both understand the brackets.
static std::string either_case(const std::string& pattern) {
    if (pattern == "*.*" || pattern == "*") return "*";
    std::string out;
    for (char c : pattern) {
        unsigned char letter = static_cast<unsigned char>(c);
        if (std::isalpha(letter) && letter < 0x80) {
            out += '[';
            out += char(std::tolower(letter));
            out += char(std::toupper(letter));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

static std::vector<std::string> split_patterns(const std::string& patterns) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : patterns + ";") {
        if (c == ';' || c == ' ') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

std::vector<std::string> dialog_name_filters(const std::vector<FileFilter>& filters) {
    std::vector<std::string> out;
    for (const FileFilter& filter : filters) {
        std::string patterns;
        for (const std::string& pattern : split_patterns(filter.pattern)) {
            std::string wide = either_case(pattern);
            if (patterns.find(wide) != std::string::npos) continue;
            patterns += patterns.empty() ? wide : " " + wide;
        }
        if (patterns.empty()) patterns = "*";
        // Qt takes the last parenthesised group as the patterns, so a description that shows its own
        // patterns in brackets keeps them as text.
        out.push_back(filter.description + " (" + patterns + ")");
    }
    return out;
}

// Qt names files by QStrings, and a name that is not UTF-8 comes back with U+FFFD in it, naming nothing.
// Each part of the path that does not exist under its UTF-8 bytes is matched against its folder's entries
// as Qt decodes them; exactly one must match, or the path is given up.
std::string dialog_path_bytes(const std::string& utf8_path) {
    QString path = QString::fromUtf8(utf8_path.c_str());
    QByteArray plain = QFile::encodeName(path);
    struct stat info;
    if (lstat(plain.constData(), &info) == 0 || !path.startsWith(QLatin1Char('/'))) return plain.toStdString();
    std::string raw;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        std::string candidate = raw + "/" + QFile::encodeName(part).toStdString();
        if (lstat(candidate.c_str(), &info) == 0) {
            raw = candidate;
            continue;
        }
        DIR* folder = opendir(raw.empty() ? "/" : raw.c_str());
        if (!folder) return "";
        std::string match;
        int matches = 0;
        while (dirent* entry = readdir(folder)) {
            if (QFile::decodeName(entry->d_name) != part) continue;
            match = entry->d_name;
            matches++;
        }
        closedir(folder);
        if (matches != 1) return "";
        raw += "/" + match;
    }
    return raw;
}

namespace {

// Qt's own check refuses a name that is not UTF-8 ("file not found"), so the chosen files are looked up by
// their bytes here first; whatever this cannot settle (a folder typed in to open it, a missing name) goes
// on to Qt's check.
class PickFilesDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    std::vector<std::string> picked;

    void accept() override {
        picked.clear();
        for (const QString& file : selectedFiles()) {
            std::string bytes = dialog_path_bytes(file.toStdString());
            struct stat info;
            if (bytes.empty() || stat(bytes.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
                picked.clear();
                QFileDialog::accept();
                return;
            }
            picked.push_back(bytes);
        }
        if (picked.empty()) {
            QFileDialog::accept();
            return;
        }
        QDialog::accept();
    }
};

}  // namespace

std::vector<std::string> open_file_dialog(const std::string& title, const std::vector<FileFilter>& filters,
                                          const std::string& default_ext) {
    if (kit_hooks.file_dialog) return kit_hooks.file_dialog(title, filters);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    PickFilesDialog dialog(static_cast<QWidget*>(main_window_handle()), QString::fromUtf8(title.c_str()));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    QStringList names;
    for (const std::string& name : dialog_name_filters(filters)) names << QString::fromUtf8(name.c_str());
    if (!names.isEmpty()) {
        dialog.setNameFilters(names);
        dialog.selectNameFilter(names.first());
    }
    dialog.setDefaultSuffix(QString::fromUtf8(default_ext.c_str()));
    kit_watch_dialog(&dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    if (!dialog.picked.empty()) return dialog.picked;
    // Accepted by Qt's own check: names it could find, so their UTF-8 bytes are the names on disk.
    std::vector<std::string> chosen;
    for (const QString& file : dialog.selectedFiles()) {
        QFileInfo info(file);
        if (info.isFile()) chosen.push_back(QFile::encodeName(info.absoluteFilePath()).toStdString());
    }
    return chosen;
}
