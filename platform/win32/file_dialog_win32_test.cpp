// Tests of the Win32 open-file dialog: the filter list, the answer read back as full paths, and the real
// GetOpenFileNameW answered by typing names into it, several at once. The hook that answers it is tested with both
// kits (platform/kit_dialog_test.cpp).
#include "platform/dialogs.h"
#include "platform/services.h"
#include "platform/win32/file_dialog_selection.h"
#include "platform/win32/kit_win32_test_support.h"

#include <dlgs.h>

namespace {

// The whole literal, its NULs inside included, less the one that ends it.
template <size_t N>
std::wstring all_of(const wchar_t (&text)[N]) {
    return std::wstring(text, N - 1);
}

const std::vector<FileFilter> program_filters = {
    {"Images", "*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff;*.webp"},
    {"JPEG Image(*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
    {"PNG Image(*.png)", "*.png"},
    {"All(*.*)", "*.*"},
};

TEST(DialogFilters, PairsInOrderEndedByAnEmptyString) {
    std::wstring expected = all_of(L"Images\0*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff;*.webp\0") +
                            all_of(L"JPEG Image(*.jpg;*.jpeg)\0*.jpg;*.jpeg\0") + all_of(L"PNG Image(*.png)\0*.png\0") +
                            all_of(L"All(*.*)\0*.*\0\0");
    EXPECT_EQ(dialog_filter_list(program_filters), expected);
    EXPECT_EQ(dialog_filter_list({{"\u753B\u50CF", ""}}), all_of(L"\u753B\u50CF\0*.*\0\0"))
        << "a filter without patterns hides every file, or the description lost its script";
    EXPECT_EQ(dialog_filter_list({{std::string("A\0B", 3), "*.png"}}), all_of(L"AB\0*.png\0\0"))
        << "a NUL inside a description cut the list short";
}

TEST(DialogAnswer, ReadAsFullPaths) {
    struct Case {
        const char* fault;
        std::wstring answer;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {"one file lost", all_of(L"C:\\a\\b c.png\0\0"), {"C:\\a\\b c.png"}},
        {"folder and names not joined",
         all_of(L"C:\\pics\0x.png\0\u732B \U0001F431.jpg\0\0"),
         {"C:\\pics\\x.png", "C:\\pics\\\u732B \U0001F431.jpg"}},
        {"a root folder got a second backslash", all_of(L"D:\\\0a.png\0b.png\0\0"), {"D:\\a.png", "D:\\b.png"}},
        {"a name given with its own folder was joined", all_of(L"C:\\x\0E:\\y\\z.png\0\0"), {"E:\\y\\z.png"}},
        {"an empty answer gave a path", all_of(L"\0\0"), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(dialog_chosen_paths(c.answer), c.paths) << c.fault;
}

// The dialog's own loop runs this: it types the names into the dialog's name field and presses Open, once.
std::wstring typed_names;
std::wstring seen_filter;
std::wstring seen_title;
BOOL CALLBACK find_dialog(HWND candidate, LPARAM found) {
    if (GetWindow(candidate, GW_OWNER) == test_window() && IsWindowVisible(candidate)) {
        *reinterpret_cast<HWND*>(found) = candidate;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK type_and_open(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_dialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;  // not up yet: the timer comes again
    KillTimer(nullptr, timer);
    wchar_t text[256] = {};
    GetWindowTextW(dialog, text, 256);
    seen_title = text;
    GetDlgItemTextW(dialog, cmb1, text, 256);  // the file type list shows the first filter
    seen_filter = text;
    HWND name_field = GetDlgItem(dialog, cmb13);
    if (!name_field) name_field = GetDlgItem(dialog, edt1);
    SetWindowTextW(name_field, typed_names.c_str());
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

class RealDialogTest : public KitTest {
protected:
    TempFolder dir;
};

TEST_F(RealDialogTest, SeveralFilesOfAnyNameComeBackAsFullPaths) {
    std::vector<std::string> files = {dir.file("\u732B \u5199\u771F \U0001F431.png"), dir.file("a & b %x% (1).jpg")};
    for (const std::string& file : files) {
        HANDLE h = CreateFileW(utf8_to_wide(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(h);
    }
    // The dialog opens in the working directory; the names are typed as a person picks several there.
    typed_names = L"\"\u732B \u5199\u771F \U0001F431.png\" \"a & b %x% (1).jpg\"";
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    SetCurrentDirectoryW(utf8_to_wide(dir.path()).c_str());
    SetTimer(nullptr, 0, 200, type_and_open);
    std::vector<std::string> chosen = open_file_dialog("\u753B\u50CF\u3092\u9078\u629E", program_filters, "jpg");
    EXPECT_EQ(chosen, files);
    EXPECT_EQ(wide_to_utf8(seen_title), "\u753B\u50CF\u3092\u9078\u629E");
    EXPECT_EQ(seen_filter, L"Images") << "the first filter is not the one shown first";
    wchar_t after[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, after);
    EXPECT_EQ(wide_to_utf8(after), dir.path()) << "the dialog moved the working directory";
    SetCurrentDirectoryW(before);
}

// The program must end while the dialog is up: it is cancelled, not left waiting for a person.
void CALLBACK end_session(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    SendMessageW(test_window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
}

TEST_F(RealDialogTest, GivesWayWhenTheSessionEnds) {
    SetTimer(nullptr, 0, 500, end_session);
    EXPECT_TRUE(open_file_dialog("title", program_filters, "jpg").empty());
    EXPECT_NE(pump_messages(), 0);
}

}  // namespace
