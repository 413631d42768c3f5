// The open-file dialog over QFileDialog, and the hook through which tests answer it.
#include "platform/file_dialog_filters.h"
#include "platform/kit.h"
#include "platform/services.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <cctype>

// Gets one existing file from the user and returns its path, or an empty string when there is none
// to return. Each filter is split into patterns, widened to match either case and joined into Qt's
// "description (patterns)" form before the dialog sees it. A hook kept in one static pointer, when
// set, answers first and receives the filters as the caller wrote them.
static std::string (*file_dialog_hook)(const std::string&, const std::vector<FileFilter>&) = nullptr;

void set_file_dialog_hook(std::string (*hook)(const std::string& title, const std::vector<FileFilter>& filters)) {
    file_dialog_hook = hook;
}

// "*.jpg" becomes "*.[jJ][pP][gG]": Qt's own dialog and the desktop's both understand the brackets.
static std::string either_case(const std::string& pattern) {
    // Answered whole, because Qt would take the dot in "*.*" literally and hide a file named
    // README.
    if (pattern == "*.*" || pattern == "*") return "*";
    std::string out;
    for (char c : pattern) {
        // std::isalpha is undefined for negative values, which a plain char can hold; the 0x80
        // limit then keeps the bytes of multi-byte UTF-8 characters out of the brackets.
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
    // The added ';' closes the last part, so nothing is left over after the loop. Empty parts are
    // dropped: "*.jpg;;*.png" gives two.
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
        // A filter whose pattern is empty or only separators shows every file.
        if (patterns.empty()) patterns = "*";
        // Qt takes the last parenthesised group as the patterns, so a description that shows its own
        // patterns in brackets keeps them as text.
        out.push_back(filter.description + " (" + patterns + ")");
    }
    return out;
}

std::string open_file_dialog(const std::string& title, const std::vector<FileFilter>& filters,
                             const std::string& default_ext) {
    if (file_dialog_hook) return file_dialog_hook(title, filters);
    // A QFileDialog is a widget and needs a QApplication; without one the caller gets the same
    // empty answer as after a cancel.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return "";
    QFileDialog dialog(static_cast<QWidget*>(main_window_handle()), QString::fromUtf8(title.c_str()));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    QStringList names;
    for (const std::string& name : dialog_name_filters(filters)) names << QString::fromUtf8(name.c_str());
    if (!names.isEmpty()) {
        dialog.setNameFilters(names);
        dialog.selectNameFilter(names.first());
    }
    dialog.setDefaultSuffix(QString::fromUtf8(default_ext.c_str()));
    if (dialog.exec() != QDialog::Accepted) return "";
    QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return "";
    QFileInfo file(chosen.first());
    // A folder, or a file gone since it was picked, counts as no choice.
    if (!file.isFile()) return "";
    return QFile::encodeName(file.absoluteFilePath()).toStdString();
}
