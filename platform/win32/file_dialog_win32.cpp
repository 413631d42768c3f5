// The open-file dialog over GetOpenFileNameW (several files, any names), and the hook through which tests answer it.
#include "platform/kit.h"
#include "platform/kit_hooks.h"
#include "platform/dialogs.h"
#include "platform/services.h"
#include "platform/win32/file_dialog_selection.h"
#include "platform/win32/kit_state_win32.h"
#include "common/wide_text_win32.h"

#include <commdlg.h>

#include <algorithm>

// A NUL inside a description or pattern would cut the list short; the patterns' own separators stay as they are.
static std::wstring without_nul(const std::string& text) {
    std::wstring wide = utf8_to_wide(text);
    wide.erase(std::remove(wide.begin(), wide.end(), L'\0'), wide.end());
    return wide;
}

std::wstring dialog_filter_list(const std::vector<FileFilter>& filters) {
    std::wstring list;
    for (const FileFilter& filter : filters) {
        std::wstring patterns = without_nul(filter.pattern);
        list += without_nul(filter.description) + L'\0' + (patterns.empty() ? L"*.*" : patterns) + L'\0';
    }
    return list + L'\0';
}

static bool is_absolute(const std::wstring& name) {
    return (name.size() >= 2 && name[1] == L':') || (!name.empty() && (name[0] == L'\\' || name[0] == L'/'));
}

std::vector<std::string> dialog_chosen_paths(const std::wstring& answer) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start < answer.size() && answer[start] != L'\0') {
        size_t end = answer.find(L'\0', start);
        if (end == std::wstring::npos) end = answer.size();
        parts.push_back(answer.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> paths;
    if (parts.size() == 1) paths.push_back(wide_to_utf8(parts[0]));
    for (size_t i = 1; i < parts.size(); i++) {
        std::wstring folder = parts[0];
        if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        paths.push_back(wide_to_utf8(is_absolute(parts[i]) ? parts[i] : folder + parts[i]));
    }
    return paths;
}

// Room for thousands of chosen names in one answer.
constexpr DWORD answer_chars = 1 << 20;

std::vector<std::string> open_file_dialog(const std::string& title, const std::vector<FileFilter>& filters,
                                          const std::string& default_ext) {
    if (kit_hooks.file_dialog) return kit_hooks.file_dialog(title, filters);
    if (kit.closed || kit_stop_requested) return {};  // the program is ending: no one is there to answer
    std::wstring filter_list = dialog_filter_list(filters);
    std::wstring wide_title = utf8_to_wide(title), wide_ext = utf8_to_wide(default_ext);
    std::wstring answer(answer_chars, L'\0');
    OPENFILENAMEW record = {};
    record.lStructSize = sizeof record;
    record.hwndOwner = kit.window;
    record.lpstrFilter = filters.empty() ? nullptr : filter_list.c_str();
    record.nFilterIndex = 1;  // the first filter is the one shown first
    record.lpstrFile = &answer[0];
    record.nMaxFile = answer_chars;
    record.lpstrTitle = wide_title.empty() ? nullptr : wide_title.c_str();
    record.lpstrDefExt = wide_ext.empty() ? nullptr : wide_ext.c_str();
    // The working directory stays where it is: the dialog would otherwise move it to the chosen folder.
    record.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_EXPLORER |
                   OFN_NOCHANGEDIR;
    kit_begin_dialog(kit_file_dialog);
    BOOL chosen = GetOpenFileNameW(&record);
    kit_end_dialog();
    if (!chosen) return {};
    return dialog_chosen_paths(answer);
}
